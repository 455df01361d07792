#!/usr/bin/env python3
"""A loopback proxy in front of the agent that passes every request on but
the page's script, which it answers with 404: the browser then shows the
page as a reader without JavaScript sees it (the pages carry no inline
script, so nothing else runs). Writes its port to PORT_FILE.

Usage: script_blocker.py AGENT_BASE_URL PORT_FILE
"""
import http.server
import sys
import urllib.error
import urllib.request

BASE = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.endswith(".js"):
            self.send_error(404)
            return
        try:
            with urllib.request.urlopen(BASE + self.path, timeout=10) as answer:
                status, headers, body = answer.status, answer.getheaders(), answer.read()
        except urllib.error.HTTPError as error:
            status, headers, body = error.code, error.headers.items(), error.read()
        self.send_response(status)
        for key, value in headers:
            if key.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
