#!/usr/bin/python3
"""Makes the certificates of the TLS tests, fresh for each run.

Usage:
    /usr/bin/python3 make_test_certs.py OUTDIR

Writes into OUTDIR, each as NAME.pem (certificate) and NAME.key (key, unencrypted):
    ca          the test CA (trust it with SSL_CERT_FILE=OUTDIR/ca.pem)
    good        for localhost and 127.0.0.1, signed by ca, valid from yesterday to in two days
    expired     as good, but it ran out yesterday
    wronghost   signed by ca, valid, but for other.example and 192.0.2.1 only
    unknown     for localhost and 127.0.0.1, valid, signed by a CA nobody trusts
    self        self-signed for localhost; self.sha256 holds its fingerprint as hex pairs
Needs Debian's python3-cryptography.
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)


def new_key():
    return ec.generate_private_key(ec.SECP256R1())


def name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def make_ca(common_name):
    key = new_key()
    certificate = (x509.CertificateBuilder()
                   .subject_name(name(common_name)).issuer_name(name(common_name))
                   .public_key(key.public_key()).serial_number(x509.random_serial_number())
                   .not_valid_before(NOW - DAY).not_valid_after(NOW + 2 * DAY)
                   .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                   .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                                key_encipherment=False, data_encipherment=False,
                                                key_agreement=False, key_cert_sign=True, crl_sign=True,
                                                encipher_only=False, decipher_only=False), critical=True)
                   .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
                   .sign(key, hashes.SHA256()))
    return key, certificate


def make_server(issuer_key, issuer_certificate, names, addresses, not_before, not_after):
    key = new_key()
    alternative = [x509.DNSName(n) for n in names] + [x509.IPAddress(ipaddress.ip_address(a)) for a in addresses]
    builder = (x509.CertificateBuilder()
               .subject_name(name(names[0]))
               .issuer_name(issuer_certificate.subject if issuer_certificate else name(names[0]))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.SubjectAlternativeName(alternative), critical=False)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True))
    if issuer_certificate:
        builder = builder.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
            issuer_key.public_key()), critical=False)
    return key, builder.sign(issuer_key if issuer_certificate else key, hashes.SHA256())


def write(outdir, stem, key, certificate):
    with open(os.path.join(outdir, stem + ".key"), "wb") as stream:
        stream.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                       serialization.NoEncryption()))
    with open(os.path.join(outdir, stem + ".pem"), "wb") as stream:
        stream.write(certificate.public_bytes(serialization.Encoding.PEM))


def main():
    outdir = sys.argv[1]
    ca_key, ca = make_ca("Quillery Test CA")
    write(outdir, "ca", ca_key, ca)
    local = (["localhost"], ["127.0.0.1", "::1"])
    write(outdir, "good", *make_server(ca_key, ca, *local, NOW - DAY, NOW + 2 * DAY))
    write(outdir, "expired", *make_server(ca_key, ca, *local, NOW - 10 * DAY, NOW - DAY))
    write(outdir, "wronghost", *make_server(ca_key, ca, ["other.example"], ["192.0.2.1"], NOW - DAY, NOW + 2 * DAY))
    rogue_key, rogue = make_ca("Nobody's CA")
    write(outdir, "unknown", *make_server(rogue_key, rogue, *local, NOW - DAY, NOW + 2 * DAY))
    self_key, self_signed = make_server(None, None, *local, NOW - DAY, NOW + 2 * DAY)
    write(outdir, "self", self_key, self_signed)
    with open(os.path.join(outdir, "self.sha256"), "w") as stream:
        stream.write(":".join("%02X" % b for b in self_signed.fingerprint(hashes.SHA256())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
