"""Loopback HTTP form and FTP targets for the legacy manager's tests.

usage: upload_targets.py ROOT
Writes "HTTP_PORT FTP_PORT" to ROOT/ports once both listen, serves until its
standard input closes, then writes what arrived to ROOT/arrived, one line each:
  http PATH FILE_PART_NAME FILE_PART_BYTES REMOTE_FILENAME
  login USER
  file RELATIVE_PATH BYTES       (user "scan" under user/, anonymous under anon/)
"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from uploadservers import FormServer, FtpServer  # noqa: E402

root = Path(sys.argv[1])
(root / "user").mkdir(parents=True, exist_ok=True)
(root / "anon").mkdir(parents=True, exist_ok=True)
http = FormServer()
ftp = FtpServer(root / "user", "scan", "pw", anonymous_root=root / "anon")
(root / "ports.tmp").write_text(f"{http.port} {ftp.port}\n")
os.replace(root / "ports.tmp", root / "ports")
sys.stdin.read()
http.close()
ftp.close()
lines = []
for r in http.requests:
    f = r.part("filename")
    lines.append(f"http {r.path} {f.filename} {len(f.data)} {r.part('remote_filename').data.decode()}")
lines += [f"login {user}" for user in ftp.logins()]
for base in ("user", "anon"):
    for p in sorted((root / base).rglob("*")):
        if p.is_file():
            lines.append(f"file {p.relative_to(root)} {p.stat().st_size}")
(root / "arrived").write_text("\n".join(lines) + "\n")
