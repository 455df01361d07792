#!/usr/bin/env python3
"""The checks of web_browser.sh, one per first argument; exit 0 when it
holds, else 1 with the reasons on stdout.

  table PAGE.html TARGETS.json      rows against the JSON
  hostile PAGE.html TARGET.html     hostile names are text
  noscript PAGE.html TARGETS.json   the server's table, no refresh
  refreshed PAGE.html TARGETS.json  the script's table
  target TARGET.html                chart and events
  json BASE_URL                     shape of the documents
  http BASE_URL                     methods, sizes, headers, errors
"""
import http.client
import json
import socket
import sys
import urllib.parse
from html.parser import HTMLParser

HOSTILE = ["<script>alert(1)</script>", '"><img src=x onerror=alert(1)>']
faults = []


def expect(ok, what):
    if not ok:
        faults.append(what)


class Dom(HTMLParser):
    """The elements (tag, attributes), the rows of tbody#rows and the
    text of each element with an id."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements, self.rows, self.texts, self.stack = [], [], {}, []
        self.in_rows = False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.elements.append((tag, a))
        if tag == "tbody" and a.get("id") == "rows":
            self.in_rows = True
        if self.in_rows and tag == "tr":
            self.rows.append({"class": a.get("class", ""), "id": a.get("data-id"), "cells": []})
        if self.in_rows and tag == "td":
            self.rows[-1]["cells"].append("")
        self.stack.append((tag, a.get("id")))
        if a.get("id"):
            self.texts[a["id"]] = ""

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_rows = False
        while self.stack:
            if self.stack.pop()[0] == tag:
                break

    def handle_data(self, data):
        if self.in_rows and self.rows and self.rows[-1]["cells"]:
            self.rows[-1]["cells"][-1] += data
        for _, ident in self.stack:
            if ident:
                self.texts[ident] += data

    def tags(self, name):
        return [a for t, a in self.elements if t == name]


def load(path):
    return open(path, encoding="utf-8").read()


def rows_match(dom, doc, stable_only=True):
    targets = doc["targets"]
    expect(len(dom.rows) == len(targets), f"{len(dom.rows)} rows for {len(targets)} targets")
    keys = ["state", "name", "address", "check"]
    for row, t in zip(dom.rows, targets):
        expect(row["id"] == str(t["id"]), f"row {row['id']} where target {t['id']} belongs")
        expect(row["class"] == "s-" + t["state"], f"row {row['id']}: {row['class']} for {t['state']}")
        expect(len(row["cells"]) == 9, f"row {row['id']}: {len(row['cells'])} cells")
        shown = dict(zip(["state", "name", "address", "check", "rtt", "avg_rtt", "lost",
                          "availability", "state_since"], row["cells"]))
        for k in keys if stable_only else shown:
            expect(shown.get(k) == t["cells"][k],
                   f"row {row['id']} {k}: {shown.get(k)!r} against {t['cells'][k]!r}")


def table(page, targets):
    dom, doc = Dom(load(page)), json.loads(load(targets))
    rows_match(dom, doc)
    expect(dom.texts.get("summary", "").startswith("Überwachung läuft seit"), "summary line")
    expect(doc["summary"]["text"].split("  ·  ")[1] in dom.texts.get("summary", ""),
           "the summary's counts are the JSON's")
    expect(doc["agent"]["log_folder"] == dom.texts.get("logdir"), "log folder")
    expect(doc["agent"]["version"] == dom.texts.get("version"), "version")
    states = [t["state"] for t in doc["targets"]]
    expect(states[0] == "down" and states[-1] == "paused", f"worst first: {states}")


def hostile(page, target):
    for path in (page, target):
        dom = Dom(load(path))
        expect(not dom.tags("img"), f"{path}: an <img> element")
        scripts = [a.get("src") for a in dom.tags("script")]
        expect(scripts in ([], ["/static/zentrovia.js"]), f"{path}: scripts {scripts}")
        expect(not any(k.startswith("on") for _, a in dom.elements for k in a),
               f"{path}: an event handler attribute")
    names = [r["cells"][1] for r in Dom(load(page)).rows]
    for name in HOSTILE:
        expect(name in names, f"{name!r} not shown as text: {names}")
    expect(HOSTILE[0] in Dom(load(target)).texts.get("title", "") or
           HOSTILE[0] in load(target).replace("&lt;", "<").replace("&gt;", ">"),
           "the target page names its target")


def noscript(page, targets):
    dom = Dom(load(page))
    rows_match(dom, json.loads(load(targets)))
    body = dom.tags("body")[0]
    expect("data-refreshed" not in body, "refreshed without script")


def refreshed(page, targets):
    dom, doc = Dom(load(page)), json.loads(load(targets))
    body = dom.tags("body")[0]
    expect("data-refreshed" in body, "the script did not refresh the page")
    rows_match(dom, doc)


def target(page):
    dom = Dom(load(page))
    classes = [a.get("class") for _, a in dom.elements]
    for c in ("chart", "c-grid", "c-line", "c-fail", "c-frame", "events"):
        expect(c in classes, f"no element of class {c}")
    expect("AUSFALL" in load(page), "the state")
    expect("<td>Ausfall</td>" in load(page), "the outage event")


def get(base, path, method="GET", headers=None):
    u = urllib.parse.urlsplit(base)
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=10)
    c.request(method, path, headers=headers or {})
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, {k.lower(): v for k, v in r.getheaders()}, body


def shape(obj, spec, where):
    for key, types in spec.items():
        expect(key in obj, f"{where}: no {key}")
        if key in obj:
            expect(isinstance(obj[key], types), f"{where}.{key}: {type(obj[key]).__name__}")


NUM = (int, float)
NUM_OR_NULL = (int, float, type(None))
STR_OR_NULL = (str, type(None))
TARGET = {"id": int, "name": str, "display_name": str, "address": str, "address_text": str,
          "ip": STR_OR_NULL, "check": str, "active": bool, "reference": bool,
          "group": STR_OR_NULL, "state": str, "state_since": STR_OR_NULL,
          "last_rtt_ms": NUM_OR_NULL, "avg_rtt_ms": NUM_OR_NULL, "min_rtt_ms": NUM_OR_NULL,
          "max_rtt_ms": NUM_OR_NULL, "sent": int, "lost": int, "loss_percent": NUM_OR_NULL,
          "outages": int, "downtime_seconds": NUM, "availability_percent": NUM_OR_NULL,
          "last_check": STR_OR_NULL, "last_info": str}
EVENT = {"time": str, "kind": str, "kind_text": str, "target": str, "address": str,
         "duration_seconds": NUM_OR_NULL, "details": str}


def documents(base):
    status, _, body = get(base, "/api/v1/targets")
    doc = json.loads(body)
    shape(doc, {"agent": dict, "summary": dict, "targets": list}, "targets")
    shape(doc["agent"], {"version": str, "now": str, "started": str, "uptime_seconds": NUM,
                         "log_folder": str, "running": bool}, "agent")
    shape(doc["summary"], {"targets": int, "up": int, "warning": int, "down": int,
                           "paused": int, "text": str}, "summary")
    for t in doc["targets"]:
        shape(t, TARGET, f"target {t.get('id')}")
        expect(t["state"] in ("unknown", "up", "loss", "slow", "down", "paused", "stopped"),
               t["state"])
    one = json.loads(get(base, "/api/v1/targets/2")[2])
    shape(one, {"target": dict, "history": list, "events": list}, "target 2")
    shape(one["target"], {**TARGET, "cells": dict}, "target 2")
    for h in one["history"]:
        shape(h, {"time": str, "rtt_ms": NUM_OR_NULL}, "history")
    events = json.loads(get(base, "/api/v1/events")[2])["events"]
    expect(events and events[0]["kind"] == "start", "the run's start event first")
    for e in events:
        shape(e, EVENT, "event")
    later = json.loads(get(base, "/api/v1/events?since=" +
                           urllib.parse.quote(events[0]["time"]))[2])["events"]
    expect(len(later) < len(events) and all(e["kind"] != "start" for e in later),
           "since= leaves out the events up to that time")


def http_checks(base):
    for path, kind in (("/", "text/html"), ("/ziel/1", "text/html"),
                       ("/api/v1/targets", "application/json"),
                       ("/static/zentrovia.css", "text/css"),
                       ("/static/zentrovia.js", "text/javascript"), ("/metrics", "text/plain")):
        status, head, body = get(base, path)
        expect(status == 200, f"GET {path}: {status}")
        expect(head.get("content-type", "").startswith(kind), f"{path}: {head.get('content-type')}")
        expect(head.get("content-security-policy") == "default-src 'self'", f"{path}: CSP")
        expect(head.get("x-content-type-options") == "nosniff", f"{path}: nosniff")
        expect("set-cookie" not in head, f"{path}: a cookie")
        expect(int(head.get("content-length", -1)) == len(body), f"{path}: length")
        hstatus, hhead, hbody = get(base, path, "HEAD")
        expect(hstatus == 200 and hbody == b"", f"HEAD {path}: {hstatus}, {len(hbody)} bytes")
        expect(hhead.get("content-type") == head.get("content-type"), f"HEAD {path}: type")
        # The figures move on between two requests; the files do not.
        if path.startswith("/static/"):
            expect(hhead.get("content-length") == head.get("content-length"),
                   f"HEAD {path}: length")
        else:
            expect(int(hhead.get("content-length", 0)) > 0, f"HEAD {path}: length")
    status, _, body = get(base, "/")
    expect(len(body) < 1_000_000, f"status page of {len(body)} bytes")
    for method in ("POST", "PUT", "DELETE", "PATCH"):
        for path, kind in (("/", "text/plain"), ("/api/v1/targets", "application/json")):
            status, head, body = get(base, path, method)
            expect(status == 405, f"{method} {path}: {status}")
            expect(head.get("allow") == "GET, HEAD", f"{method} {path}: Allow {head.get('allow')}")
            expect(head.get("content-type", "").startswith(kind), f"{method} {path}: type")
    for path, code, kind, text in (
            ("/nirgends", 404, "text/html", "Nicht gefunden"),
            ("/ziel/999", 404, "text/html", "Nicht gefunden"),
            ("/api/v1/targets/999", 404, "application/json", None),
            ("/api/v1/events?since=morgen", 400, "application/json", None),
            ("/api/v1/nichts", 404, "application/json", None)):
        status, head, body = get(base, path)
        expect(status == code, f"{path}: {status}")
        expect(head.get("content-type", "").startswith(kind), f"{path}: {head.get('content-type')}")
        if text:
            expect(text in body.decode(), f"{path}: {text}")
        else:
            err = json.loads(body).get("error", {})
            expect(err.get("status") == code and isinstance(err.get("message"), str),
                   f"{path}: {body[:100]}")
    # The request limit stays: a header of 64 KiB gets no answer but a close.
    u = urllib.parse.urlsplit(base)
    with socket.create_connection((u.hostname, u.port), timeout=10) as s:
        try:
            s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 65536 + b"\r\n\r\n")
            answer = s.recv(100)
        except OSError:
            answer = b""
        expect(not answer.startswith(b"HTTP/1.1 200"), "a request beyond the limit was answered")


def main():
    what, args = sys.argv[1], sys.argv[2:]
    {"table": table, "hostile": hostile, "noscript": noscript, "refreshed": refreshed,
     "target": target, "json": documents, "http": http_checks}[what](*args)
    for f in faults:
        print("  " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
