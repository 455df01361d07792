#!/usr/bin/env python3
"""Asks a Prometheus every query of a Grafana dashboard: the panels'
targets, the annotations and the label_values() of the variables, with
Grafana's variables put in as Grafana would ("All" for the dashboard's own
variables, 4 × the scrape interval for $__rate_interval). Each must answer
with success, the result type its panel asks for, and at least one series
whose values are numbers. Tries again until all answer or the time is up.

Usage: grafana_queries.py DASHBOARD.json PROMETHEUS_URL SECONDS
"""
import json
import math
import re
import sys
import time
import urllib.parse
import urllib.request

VARIABLES = {"$__rate_interval": "4s", "$__interval": "1s", "$__range": "60s"}


def fill(expr, values):
    for name in sorted(values, key=len, reverse=True):
        expr = expr.replace(name, values[name])
    return expr


def ask(base, path, params):
    url = base + path + "?" + urllib.parse.urlencode(params, doseq=True)
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.load(answer)


def queries(dashboard):
    """(where, expr, kind): kind "instant", "range" or "labels"."""
    for panel in dashboard["panels"]:
        for t in panel.get("targets", []):
            kind = "instant" if t.get("instant") and not t.get("range") else "range"
            yield f'panel "{panel["title"]}" {t["refId"]}', t["expr"], kind
    for a in dashboard["annotations"]["list"]:
        if "expr" in a:
            yield f'annotation "{a["name"]}"', a["expr"], "range"
    for v in dashboard["templating"]["list"]:
        if v["type"] == "query":
            q = v["query"]["query"] if isinstance(v["query"], dict) else v["query"]
            yield f'variable "{v["name"]}"', q, "labels"


def numbers(result):
    for series in result:
        for _, value in series.get("values", [series.get("value", [0, "NaN"])]):
            yield float(value)


def check(base, where, expr, kind):
    """Empty when the query answered well, else why not."""
    now = time.time()
    if kind == "labels":
        m = re.fullmatch(r"label_values\((.*),\s*(\w+)\)", expr.strip())
        if not m:
            return f"{where}: not label_values(metric, label): {expr}"
        answer = ask(base, f"/api/v1/label/{m.group(2)}/values",
                     {"match[]": m.group(1), "start": now - 60, "end": now})
        if answer["status"] != "success" or not answer["data"]:
            return f"{where}: no values: {answer}"
        return ""
    if kind == "instant":
        answer = ask(base, "/api/v1/query", {"query": expr, "time": now})
        wanted = "vector"
    else:
        answer = ask(base, "/api/v1/query_range",
                     {"query": expr, "start": now - 30, "end": now, "step": 1})
        wanted = "matrix"
    if answer.get("status") != "success":
        return f"{where}: {answer.get('error')}"
    data = answer["data"]
    if data["resultType"] != wanted:
        return f"{where}: {data['resultType']} instead of {wanted}"
    if not data["result"]:
        return f"{where}: empty answer to {expr}"
    if not any(math.isfinite(v) for v in numbers(data["result"])):
        return f"{where}: no finite value in the answer to {expr}"
    return ""


def main():
    dashboard = json.load(open(sys.argv[1], encoding="utf-8"))
    base = sys.argv[2]
    deadline = time.time() + float(sys.argv[3])
    own = {"$" + v["name"]: v.get("allValue", ".*")
           for v in dashboard["templating"]["list"] if v["type"] == "query"}
    values = {**VARIABLES, **own}
    todo = [(w, fill(e, values), k) for w, e, k in queries(dashboard)]
    print(f"{len(todo)} queries")
    faults = []
    while todo and time.time() < deadline:
        faults = []
        for q in todo:
            try:
                fault = check(base, *q)
            except OSError as error:  # Prometheus is still starting
                fault = f"{q[0]}: {error}"
            if fault:
                faults.append((q, fault))
            else:
                print(f"  answered: {q[0]}")
        todo = [q for q, _ in faults]
        if todo:
            time.sleep(2)
    for _, fault in faults:
        print("  " + fault)
    return 1 if todo else 0


if __name__ == "__main__":
    sys.exit(main())
