#!/usr/bin/python3
# A real FTP server for the tests: serves ROOT on 127.0.0.1 with one user, speaking GBK names on
# the wire in binary mode. Prints "PORT n" once it listens, then one line per command received
# (passwords hidden) so a test can count logins. An optional fourth argument limits the data
# connections to that many bytes a second, so a test can act in the middle of a transfer.
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    from asynchat import async_chat
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def to_gbk(lines):
    for line in lines:
        yield line.decode("utf8", "replace").encode("gbk", "replace")


class GbkFS(AbstractedFS):
    """Listings go out in GBK like the command channel."""

    def format_list(self, *args, **kwargs):
        return to_gbk(super().format_list(*args, **kwargs))

    def format_mlsx(self, *args, **kwargs):
        return to_gbk(super().format_mlsx(*args, **kwargs))


class GbkHandler(FTPHandler):
    abstracted_fs = GbkFS

    def decode(self, data):
        return data.decode("gbk", self.unicode_errors)

    def push(self, s):
        async_chat.push(self, s.encode("gbk", "replace"))

    def pre_process_command(self, line, cmd, arg):
        shown = "PASS ***" if cmd == "PASS" else line
        sys.stdout.write("CMD " + shown + "\n")
        sys.stdout.flush()
        return super().pre_process_command(line, cmd, arg)


def main():
    root, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    GbkHandler.authorizer = authorizer
    GbkHandler.banner = "test server"
    if len(sys.argv) > 4 and int(sys.argv[4]) > 0:
        ThrottledDTPHandler.read_limit = int(sys.argv[4])
        ThrottledDTPHandler.write_limit = int(sys.argv[4])
        GbkHandler.dtp_handler = ThrottledDTPHandler
    server = FTPServer(("127.0.0.1", 0), GbkHandler)
    sys.stdout.write("PORT %d\n" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
