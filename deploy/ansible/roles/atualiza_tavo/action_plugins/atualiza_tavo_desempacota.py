"""Sends the package archive to the server and unpacks it there, checked
against its SHA-256 on the way (files/desempacota.py, run by the server's
Python).

Over Ansible's own SSH connection (its options, its persistent master) the
archive is streamed from the control node's disk straight into the
server's tar: nothing lands on the server but the unpacked package, and
the sending, the checking and the unpacking overlap, as in rsync. Where
that cannot be done (another connection type, privilege escalation, a
password) the archive is sent as a file into the given temporary folder
and unpacked from there, by the same script.

Arguments: arquivo (on the control node), soma, destino, marca (may be
empty), temporario (a folder on the server, for the second way).
"""
import os
import shlex
import subprocess

from ansible.errors import AnsibleActionFail
from ansible.module_utils.common.text.converters import to_bytes, to_text
from ansible.plugins.action import ActionBase


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _VALID_ARGS = frozenset(("arquivo", "soma", "destino", "marca", "temporario"))

    def run(self, tmp=None, task_vars=None):
        resultado = super().run(tmp, task_vars)
        task_vars = task_vars or {}
        args = self._task.args
        try:
            arquivo = args["arquivo"]
            ambiente = {
                "SOMA": args["soma"],
                "DESTINO": args["destino"],
                "MARCA": args.get("marca") or "",
                "COMPRIMIDO": "1" if arquivo.endswith(".gz") else "0",
            }
        except KeyError as falta:
            raise AnsibleActionFail(f"falta o argumento {falta}")
        script = os.path.join(os.path.dirname(os.path.dirname(__file__)), "files", "desempacota.py")
        with open(script, encoding="utf-8") as f:
            codigo = f.read()
        python = (
            task_vars.get("ansible_python_interpreter")
            or task_vars.get("ansible_facts", {}).get("discovered_interpreter_python")
            or "/usr/bin/python3"
        )
        python = self._templar.template(python)

        def comando(origem):
            variaveis = dict(ambiente, ARQUIVO=origem)
            return " ".join(
                ["env"] + [shlex.quote(f"{k}={v}") for k, v in variaveis.items()]
                + [shlex.quote(python), "-c", shlex.quote(codigo)]
            )

        if self._pode_transmitir():
            rc, saida, erros = self._transmite(arquivo, comando("-"))
        else:
            remoto = self._connection._shell.join_path(args["temporario"], os.path.basename(arquivo))
            self._transfer_file(arquivo, remoto)
            r = self._low_level_execute_command(comando(remoto))
            rc, saida, erros = r["rc"], r["stdout"], r["stderr"]

        resultado.update(rc=rc, stdout=saida, stderr=erros, changed=rc == 0)
        if rc != 0:
            resultado["failed"] = True
            resultado["msg"] = (erros.strip().splitlines() or [f"situação {rc}"])[-1]
        return resultado

    def _pode_transmitir(self):
        conexao = self._connection
        return (
            getattr(conexao, "transport", "") == "ssh"
            and hasattr(conexao, "_build_command")
            and not self._play_context.become
            and not (conexao.get_option("password") or self._play_context.password)
        )

    def _transmite(self, arquivo, comando):
        conexao = self._connection
        host = conexao.get_option("host") or self._play_context.remote_addr
        conexao.host = host
        argv = conexao._build_command(conexao.get_option("ssh_executable"), "ssh", host, comando)
        with open(arquivo, "rb") as entrada:
            processo = subprocess.run(
                [to_bytes(a) for a in argv], stdin=entrada, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                check=False,
            )
        return processo.returncode, to_text(processo.stdout), to_text(processo.stderr)
