#!/usr/bin/env python3
"""A time-stamp authority for the signing tests: answers RFC 3161 requests over HTTP with
replies that `openssl ts -reply` signs with the given certificate and key.

Usage: timestamp_server.py PORT_FILE CERT KEY
Listens on a free port of 127.0.0.1 and writes its number to PORT_FILE once it listens.
"""
import http.server
import pathlib
import subprocess
import sys
import tempfile

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {serial}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def main():
    port_file, cert, key = sys.argv[1:4]
    work = pathlib.Path(tempfile.mkdtemp(prefix="tessaro-tsa-"))
    (work / "serial").write_text("01\n")
    (work / "tsa.cnf").write_text(CONFIG.format(serial=work / "serial"))

    class Authority(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            (work / "query").write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", str(work / "tsa.cnf"),
                                    "-queryfile", str(work / "query"), "-signer", cert, "-inkey", key,
                                    "-out", str(work / "reply")], capture_output=True)
            if reply.returncode != 0:
                self.send_error(500, reply.stderr.decode(errors="replace")[-200:])
                return
            data = (work / "reply").read_bytes()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
    pathlib.Path(port_file).write_text(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
