// Refreshes the status page from the agent's JSON interface every few
// seconds without reloading it. Texts are set as text, never as markup.
"use strict";
(function () {
  const RefreshMs = 5000;
  const Columns = ["state", "name", "address", "check", "rtt", "avg_rtt",
                   "lost", "availability", "state_since"];

  function cell(text) {
    const td = document.createElement("td");
    td.textContent = text;
    return td;
  }

  function row(target, withGroup) {
    const tr = document.createElement("tr");
    tr.className = "s-" + target.state;
    tr.dataset.id = String(target.id);
    for (const key of Columns) {
      const text = target.cells[key];
      if (key === "state") {
        const td = cell("");
        td.className = "state";
        const dot = document.createElement("span");
        dot.className = "dot";
        td.append(dot, document.createTextNode(text));
        tr.append(td);
      } else if (key === "name") {
        const td = document.createElement("td");
        const a = document.createElement("a");
        a.href = "/ziel/" + encodeURIComponent(String(target.id));
        a.textContent = text;
        td.append(a);
        tr.append(td);
      } else {
        tr.append(cell(text));
      }
    }
    if (withGroup) tr.append(cell(target.group === null ? "" : target.group));
    return tr;
  }

  function show(doc) {
    const rows = document.getElementById("rows");
    if (!rows) return;
    const withGroup = document.querySelectorAll("#targets thead th").length >
                      Columns.length;
    rows.replaceChildren(...doc.targets.map((t) => row(t, withGroup)));
    document.getElementById("summary").textContent = doc.summary.text;
    document.getElementById("uptime").textContent = doc.agent.uptime_text;
    document.body.dataset.refreshed = doc.agent.now;
  }

  async function refresh() {
    try {
      const answer = await fetch("/api/v1/targets?texts=1", {cache: "no-store"});
      if (answer.ok) show(await answer.json());
    } catch (e) {
      // The agent may be restarting: the next round tries again.
    }
    window.setTimeout(refresh, RefreshMs);
  }

  window.setTimeout(refresh, RefreshMs);
})();
