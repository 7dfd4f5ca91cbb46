#!/usr/bin/python3
"""A real FTP server (pyftpdlib) on 127.0.0.1 for the FTP and update tests.

ftpserver.py ROOT USER PASSWORD [truncate|stall]
Serves ROOT read-only to the one account on a free port, prints the port on its own line
once it listens, and runs until killed. Downloads of ".exe" files can misbehave:
"truncate" ends the data connection after half of the file, as a transfer cut off on the
way would; "stall" announces the transfer and then sends nothing.
"""
import io
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class TruncatingHandler(FTPHandler):
    def ftp_RETR(self, file):
        if not file.endswith(".exe"):
            return super().ftp_RETR(file)
        with open(file, "rb") as source:
            data = source.read()
        self.push_dtp_data(data[: len(data) // 2], isproducer=False, file=io.BytesIO(), cmd="RETR")
        return file


class StallingHandler(FTPHandler):
    def ftp_RETR(self, file):
        if not file.endswith(".exe"):
            return super().ftp_RETR(file)
        self.respond("150 File status okay. About to open data connection.")
        return file


HANDLERS = {"truncate": TruncatingHandler, "stall": StallingHandler}


def main():
    root, user, password = sys.argv[1:4]
    handler = HANDLERS[sys.argv[4]] if len(sys.argv) > 4 else FTPHandler
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.05
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
