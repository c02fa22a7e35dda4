#!/usr/bin/python3
# A real FTP server for the tests: serves ROOT on 127.0.0.1 with one user, speaking GBK names on
# the wire in binary mode. Prints "PORT n" once it listens, then one line per command received
# (passwords hidden) so a test can count logins. An optional fourth argument limits the data
# connections to that many bytes a second, so a test can act in the middle of a transfer.
# "--tls CERT" requires explicit TLS (AUTH TLS, protected data) with a self-signed certificate for
# 127.0.0.1 that is written to the file CERT, for the client to trust.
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


class GbkMixin:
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


class GbkHandler(GbkMixin, FTPHandler):
    pass


def write_certificate(path):
    """A self-signed certificate and its key for 127.0.0.1, both in one PEM file."""
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        cert.add_extensions([
            crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
            crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
        ])
    cert.sign(key, "sha256")
    with open(path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


def tls_handler(cert_path):
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    write_certificate(cert_path)

    class PatientTlsDTPHandler(TLS_DTPHandler):
        """libcurl starts the TLS handshake on a data connection as soon as it is connected,
        before it sends RETR or STOR. pyftpdlib's data handler takes any readable event before a
        transfer command for a hang-up and closes the connection, so every protected transfer
        failed ("Connection reset by peer"). Here a pending handshake is read, and until the
        transfer command the connection simply waits."""

        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            if not self.receive and not self._initialized:
                return False
            return super().readable()

    class GbkTlsHandler(GbkMixin, TLS_FTPHandler):
        dtp_handler = PatientTlsDTPHandler
        certfile = cert_path
        tls_control_required = True
        tls_data_required = True

    return GbkTlsHandler


def main():
    args = sys.argv[1:]
    cert = None
    if "--tls" in args:
        i = args.index("--tls")
        cert = args[i + 1]
        del args[i:i + 2]
    root, user, password = args[0], args[1], args[2]
    handler = tls_handler(cert) if cert else GbkHandler
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler.authorizer = authorizer
    handler.banner = "test server"
    if len(args) > 3 and int(args[3]) > 0:
        ThrottledDTPHandler.read_limit = int(args[3])
        ThrottledDTPHandler.write_limit = int(args[3])
        handler.dtp_handler = ThrottledDTPHandler
    server = FTPServer(("127.0.0.1", 0), handler)
    sys.stdout.write("PORT %d\n" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
