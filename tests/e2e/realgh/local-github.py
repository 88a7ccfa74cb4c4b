#!/usr/bin/python3
"""A local GitHub for the real gh: an HTTP proxy on loopback that accepts CONNECT for the API hosts,
terminates TLS with a certificate of a CA made for the run, and answers the REST calls Corvane makes
from a fixture file (read again on every request, so a test changes the answers by rewriting it).

    local-github.py --folder DIR --lifetime SECONDS

DIR receives ca.pem (the CA gh is to trust), other-ca.pem (a CA it must not trust), the keys, and
at last "port" with the proxy's port; the fixture is DIR/fixture.json. The server ends after
SECONDS whatever happens, and binds nothing but 127.0.0.1.

Fixture: {"hosts": {HOST: {"token": T, "login": L, "repos": {"owner/repo": {"runners": [...],
"runs": [...], "jobs": {"RUN_ID": [...]}, "totalCountOffset": N}}}},
"failures": [{"host": HOST, "match": TEXT, "kind": KIND}]}; a failure applies to a request of that
host (any host when absent) whose path contains TEXT. KIND is one of FAILURES below.
"""

import argparse
import http.server
import json
import os
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

API_VERSION_DOCS = "https://docs.github.com/rest"
RUNNERS_DOCS = "https://docs.github.com/rest/actions/self-hosted-runners#list-self-hosted-runners-for-a-repository"
RUNNER_DOCS = "https://docs.github.com/rest/actions/self-hosted-runners#get-a-self-hosted-runner-for-a-repository"
TLS_HOSTS = ["api.github.com", "ghe.example.com"]


def make_certificates(folder):
    """A CA for the run, a server certificate for every API host signed by it, and a CA of no use."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for name in ("ca", "other-ca"):
        openssl("req", "-x509", *ec, "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                "-subj", "/CN=Corvane test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", *ec, "-keyout", "host.key", "-out", "host.csr", "-subj", "/CN=" + TLS_HOSTS[0])
    with open(os.path.join(folder, "host.ext"), "w") as ext:
        ext.write("subjectAltName=" + ",".join("DNS:" + h for h in TLS_HOSTS) + "\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "host.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "host.pem", "-days", "2", "-extfile", "host.ext")


def error_body(message, documentation):
    return {"message": message, "documentation_url": documentation}


def rate_limit_headers():
    return {"X-RateLimit-Limit": "5000", "X-RateLimit-Remaining": "0", "X-RateLimit-Used": "5000",
            "X-RateLimit-Reset": str(int(time.time()) + 3600), "X-RateLimit-Resource": "core"}


# GitHub's own answers for each failure: status, extra headers, body.
FAILURES = {
    "unauthorized": lambda: (401, {}, error_body("Bad credentials", API_VERSION_DOCS)),
    "needsAdmin": lambda: (403, {}, error_body("Must have admin rights to Repository.", RUNNERS_DOCS)),
    "notAccessible": lambda: (403, {}, error_body("Resource not accessible by integration", RUNNERS_DOCS)),
    "rateLimited403": lambda: (403, rate_limit_headers(), error_body(
        "API rate limit exceeded for user ID 583231. If you reach out to GitHub Support for help, please include "
        "the request ID C3E8:2B7F:1A9D2E:3F6B1C:6761C2F5.",
        "https://docs.github.com/rest/overview/rate-limits-for-the-rest-api")),
    "rateLimited429": lambda: (429, {"Retry-After": "60"}, error_body(
        "You have exceeded a secondary rate limit. Please wait a few minutes before you try again. If you reach "
        "out to GitHub Support for help, please include the request ID C3E8:2B7F:1A9D2E:3F6B1C:6761C2F6.",
        "https://docs.github.com/free-pro-team@latest/rest/overview/rate-limits-for-the-rest-api"
        "#about-secondary-rate-limits")),
    "notFound": lambda: (404, {}, error_body("Not Found", RUNNERS_DOCS)),
    "runnerNotFound": lambda: (404, {}, error_body("Not Found", RUNNER_DOCS)),
    "serverError": lambda: (500, {}, error_body("Server Error", API_VERSION_DOCS)),
}
# Failures of the connection rather than of GitHub's answer.
CONNECTION_FAILURES = {"drop", "reset", "hang", "untrustedCertificate"}


class ApiHandler(http.server.BaseHTTPRequestHandler):
    """One TLS connection to an API host, after the proxy's CONNECT."""
    protocol_version = "HTTP/1.1"
    server_version = "GitHub.com"
    sys_version = ""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")

    def answer(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        fixture = self.server.fixture()
        host = self.server.gh_host
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        prefix = "/api/v3" if host != "github.com" else ""
        if host != "github.com" and path == "/api/graphql":
            path = "/graphql"
        elif prefix and path.startswith(prefix):
            path = path[len(prefix):] or "/"
        failure = self.failure_for(fixture, host, self.path)
        if failure in CONNECTION_FAILURES:
            return self.fail_connection(failure)
        account = fixture.get("hosts", {}).get(host)
        token = (self.headers.get("Authorization") or "").removeprefix("token ").removeprefix("Bearer ")
        if account is None or token != account.get("token") or failure == "unauthorized":
            return self.send_json(*FAILURES["unauthorized"]())
        if failure:
            return self.send_json(*FAILURES[failure]())
        self.route(method, path, urllib.parse.parse_qs(url.query), account)

    def route(self, method, path, query, account):
        if method == "GET" and path == "/":
            return self.send_json(200, {"X-OAuth-Scopes": "gist, read:org, repo, workflow"},
                                  {"current_user_url": "https://api.github.com/user"})
        if method == "POST" and path == "/graphql":
            return self.send_json(200, {}, {"data": {"viewer": {"login": account.get("login", "octocat")}}})
        parts = path.strip("/").split("/")
        if len(parts) < 5 or parts[0] != "repos" or parts[3] != "actions":
            return self.send_json(*FAILURES["notFound"]())
        repo = account.get("repos", {}).get(parts[1] + "/" + parts[2])
        if repo is None:
            return self.send_json(*FAILURES["notFound"]())
        rest = parts[4:]
        if method == "GET" and rest == ["runners"]:
            return self.runners_page(repo, query)
        if method == "GET" and len(rest) == 2 and rest[0] == "runners" and rest[1].isdigit():
            # GitHub answers 404 for an id it does not have (a runner it deleted).
            runner = next((r for r in repo.get("runners", []) if str(r.get("id")) == rest[1]), None)
            if runner is None:
                return self.send_json(*FAILURES["runnerNotFound"]())
            return self.send_json(200, {}, runner)
        if method == "GET" and rest == ["runs"]:
            runs = [r for r in repo.get("runs", []) if query.get("status", [""])[0] in ("", r.get("status"))]
            return self.send_json(200, {}, {"total_count": len(runs), "workflow_runs": runs})
        if method == "GET" and len(rest) == 3 and rest[0] == "runs" and rest[2] == "jobs":
            jobs = repo.get("jobs", {}).get(rest[1])
            if jobs is None:
                return self.send_json(*FAILURES["notFound"]())
            return self.send_json(200, {}, {"total_count": len(jobs), "jobs": jobs})
        if method == "POST" and rest in (["runners", "registration-token"], ["runners", "remove-token"]):
            return self.send_json(201, {}, {"token": "TESTTOKEN" + rest[1].split("-")[0].upper(),
                                            "expires_at": "2030-01-01T00:00:00Z"})
        return self.send_json(*FAILURES["notFound"]())

    def runners_page(self, repo, query):
        """30 a page unless asked, 100 at most, with GitHub's Link header to the next and last page."""
        runners = repo.get("runners", [])
        per_page = max(1, min(100, int(query.get("per_page", ["30"])[0])))
        page = max(1, int(query.get("page", ["1"])[0]))
        last = max(1, -(-len(runners) // per_page))
        headers = {}
        base = "https://" + self.server.tls_host + self.path.split("?")[0]
        links = []
        if page < last:
            links.append('<%s?per_page=%d&page=%d>; rel="next"' % (base, per_page, page + 1))
            links.append('<%s?per_page=%d&page=%d>; rel="last"' % (base, per_page, last))
        if links:
            headers["Link"] = ", ".join(links)
        listed = runners[(page - 1) * per_page:page * per_page]
        total = len(runners) + int(repo.get("totalCountOffset", 0))
        self.send_json(200, headers, {"total_count": total, "runners": listed})

    def send_json(self, status, headers, body):
        data = json.dumps(body, separators=(",", ":")).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("X-GitHub-Media-Type", "github.v3; format=json")
        self.send_header("X-GitHub-Api-Version-Selected", "2022-11-28")
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    @staticmethod
    def failure_for(fixture, host, path):
        for failure in fixture.get("failures", []):
            if failure.get("host", host) == host and failure.get("match", "") in path:
                return failure["kind"]
        return None

    def fail_connection(self, kind):
        if kind == "hang":
            self.server.lifetime_over.wait()
        elif kind == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        try:
            self.connection.close()
        except OSError:
            pass


class ProxyHandler(socketserver.StreamRequestHandler):
    """A client of the proxy: CONNECT to an API host, then TLS as that host."""

    def handle(self):
        request = self.rfile.readline(65537).decode("latin-1").split()
        while self.rfile.readline(65537).strip():
            pass
        if len(request) != 3 or request[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        tls_host = request[1].rsplit(":", 1)[0]
        if tls_host not in TLS_HOSTS:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection Established\r\n\r\n")
        self.wfile.flush()
        gh_host = "github.com" if tls_host == "api.github.com" else tls_host
        fixture = self.server.fixture()
        untrusted = ApiHandler.failure_for(fixture, gh_host, "") == "untrustedCertificate"
        context = self.server.untrusted_context if untrusted else self.server.context
        try:
            connection = context.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError):
            return
        api = ApiServerView(self.server, gh_host, tls_host)
        try:
            ApiHandler(connection, self.client_address, api)
        except (ssl.SSLError, OSError):
            pass


class ApiServerView:
    """What an ApiHandler sees of the server: the fixture and the host it speaks for."""

    def __init__(self, proxy, gh_host, tls_host):
        self.fixture = proxy.fixture
        self.lifetime_over = proxy.lifetime_over
        self.gh_host = gh_host
        self.tls_host = tls_host


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.folder = folder
        self.lifetime_over = threading.Event()
        self.context = self.server_context("host.pem", "host.key")
        # A certificate no trusted CA signed: the CA's own, presented for the API host.
        self.untrusted_context = self.server_context("other-ca.pem", "other-ca.key")

    def server_context(self, certificate, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(self.folder, certificate), os.path.join(self.folder, key))
        return context

    def fixture(self):
        try:
            with open(os.path.join(self.folder, "fixture.json")) as file:
                return json.load(file)
        except (OSError, ValueError):
            return {}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--lifetime", type=float, required=True)
    options = parser.parse_args()
    make_certificates(options.folder)
    proxy = Proxy(options.folder)
    port_file = os.path.join(options.folder, "port")
    with open(port_file + ".new", "w") as file:
        file.write(str(proxy.server_address[1]))
    os.rename(port_file + ".new", port_file)
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    time.sleep(options.lifetime)
    proxy.lifetime_over.set()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
