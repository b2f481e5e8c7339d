#!/usr/bin/env python3
"""Serves the show's folder as any static server does, sending the precompressed copy FILE.gz of a
file (with Content-Encoding: gzip) to a browser that takes gzip: the page then loads about 5 MB
instead of 7.

    python3 serve.py [PORT] [--bind ADDRESS]     (default 8000 on 127.0.0.1; folder: this one)
"""
import argparse
import functools
import http.server
import os


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)  # kept inside the folder by the standard handler
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.isfile(path) and os.path.isfile(path + ".gz"):
            try:
                f = open(path + ".gz", "rb")
            except OSError:
                return super().send_head()
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return f
        return super().send_head()


def main():
    parser = argparse.ArgumentParser(description="Serves the show's folder, precompressed where it can.")
    parser.add_argument("port", nargs="?", type=int, default=8000)
    parser.add_argument("--bind", default="127.0.0.1")
    args = parser.parse_args()
    folder = os.path.dirname(os.path.abspath(__file__))
    Handler.extensions_map.update({".wasm": "application/wasm", ".js": "text/javascript"})
    server = http.server.ThreadingHTTPServer((args.bind, args.port), functools.partial(Handler, directory=folder))
    print(f"serving {folder} at http://{args.bind}:{args.port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
