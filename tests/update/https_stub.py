#!/usr/bin/env python3
"""Serves one folder over HTTPS on 127.0.0.1 with the given certificate; prints its port.
/to-plain answers with a redirect to the same server's /latest.json over plain http."""
import functools
import http.server
import ssl
import sys

folder, cert, key = sys.argv[1:4]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/to-plain":
            self.send_response(302)
            self.send_header("Location", f"http://127.0.0.1:{self.server.server_address[1]}/latest.json")
            self.end_headers()
            return
        super().do_GET()


handler = functools.partial(Quiet, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"listening {server.server_address[1]}", flush=True)
server.serve_forever()
