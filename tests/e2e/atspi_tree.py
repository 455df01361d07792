"""Walks the AT-SPI tree of the running KP-Zentrovia demo, as a screen reader
sees it, writes it to the dump file and checks what a user of a screen reader
needs: every control named, labels related to their controls, and the chart
a chart whose description says what it shows and follows the selection.

Usage: atspi_tree.py DUMP-FILE; exit 0 when all checks pass, 1 otherwise."""
import re
import sys
import time

import pyatspi

CONTROL_ROLES = {"text", "table", "push button", "combo box", "check box",
                 "chart", "page tab"}
CHART_TEXT = re.compile(
    r"^.+ \(.+, (ICMP|TCP-Port \d+)\), letzte 1 Stunde: Mittel .+, "
    r"Verlust [\d.,]+ % \((\d+) Prüfung(en)?, \d+ ohne Antwort\)$")


def find_app(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "KP-Zentrovia":
                return app
        time.sleep(0.2)
    return None


def walk(node, depth, out, nodes):
    role = node.getRoleName()
    showing = node.getState().contains(pyatspi.STATE_SHOWING)
    out.append("%s%s %r %r%s" % ("  " * depth, role, node.name,
                                 node.description,
                                 "" if showing else " (hidden)"))
    nodes.append((node, role, showing))
    # The cells of a table are not controls of their own; the menus are
    # walked by the menu tests.
    if role in ("table", "menu bar"):
        return
    for child in node:
        if child is not None:
            walk(child, depth + 1, out, nodes)


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name
                    for i in range(relation.getNTargets())]
    return []


def main():
    dump = open(sys.argv[1], "w", encoding="utf-8")
    app = find_app(30)
    if app is None:
        print("FAIL - the program did not appear in the AT-SPI tree")
        return 1
    lines, nodes = [], []
    walk(app, 0, lines, nodes)
    dump.write("\n".join(lines) + "\n")
    failures = 0

    def check(what, ok):
        nonlocal failures
        print(("ok   - " if ok else "FAIL - ") + what)
        failures += not ok

    unnamed = ["%s under %s" % (role, node.parent.getRoleName())
               for node, role, showing in nodes
               if showing and role in CONTROL_ROLES and not node.name.strip()]
    check("every shown control has a name (unnamed: %s)" % unnamed,
          not unnamed)
    by_name = {(role, node.name): node for node, role, _ in nodes}
    for role, name, label in (("text", "Adresse", "Adresse:"),
                              ("text", "Bezeichnung", "Bezeichnung:")):
        node = by_name.get((role, name))
        check("the %s %r is labelled by %r" % (role, name, label),
              node is not None and label in labelled_by(node))
    combos = [node for node, role, _ in nodes
              if role == "combo box" and "Prüfung:" in labelled_by(node)]
    check("the check's combo box is labelled by 'Prüfung:'", len(combos) == 1)
    tables = sorted(node.name for node, role, _ in nodes if role == "table")
    check("the tables are named (%s)" % tables,
          tables == ["Ausfallprotokoll", "Hops des Pfads", "Ziele"])

    charts = [node for node, role, _ in nodes if role == "chart"]
    check("one chart, named 'Verlauf der Antwortzeit'",
          len(charts) == 1 and charts[0].name == "Verlauf der Antwortzeit")
    if len(charts) != 1:
        return 1
    first = charts[0].description
    match = CHART_TEXT.match(first)
    check("the chart describes target, period, average and loss: %r" % first,
          match is not None)
    # A screen reader selects another row of the targets table: the chart
    # shows that target, and its description says so.
    targets = [node for node, role, _ in nodes
               if role == "table" and node.name == "Ziele"][0].queryTable()
    target_name = targets.getAccessibleAt(0, 1).name
    check("the first row can be selected", targets.addRowSelection(0))
    later = first
    end = time.monotonic() + 10
    while later == first and time.monotonic() < end:
        time.sleep(0.2)
        later = charts[0].description
    check("the description follows the selection to %r: %r" % (target_name,
                                                               later),
          later.startswith(target_name + " (")
          and CHART_TEXT.match(later) is not None)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
