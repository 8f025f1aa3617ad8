"""Runs one bash command line on the server over the task's connection,
with the task's environment, and returns what the command module would:
rc, stdout, stderr and their lines (trailing line ends dropped), failed
when rc is not 0.

The role's short commands (the first probe, the temporary folder, the
check of a package just sent) run this way instead of as modules: a module
run starts Python on the server and unpacks Ansible's module code there
first, which costs each server a good part of a second of processor for
a command that takes milliseconds, and the control node a module to
build; on a fleet that is most of what the servers already up to date
cost. Like the command module it changes nothing by itself (changed:
false; the task says otherwise where it changes something) and runs under
--check only where the task says check_mode: false.

Arguments: cmd.
"""
import shlex

from ansible.errors import AnsibleActionFail
from ansible.plugins.action import ActionBase


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _VALID_ARGS = frozenset(("cmd",))

    def run(self, tmp=None, task_vars=None):
        resultado = super().run(tmp, task_vars)
        comando = self._task.args.get("cmd")
        if not comando:
            raise AnsibleActionFail("falta o argumento cmd")
        if self._play_context.check_mode:
            resultado.update(skipped=True, msg="não roda sob --check sem check_mode: false")
            return resultado
        linha = " ".join(p for p in (self._compute_environment_string(), "/bin/bash -c " + shlex.quote(comando)) if p)
        # The command on standard input's side gets nothing: an empty input
        # also keeps the SSH connection from asking for a terminal.
        r = self._low_level_execute_command(linha, in_data=b"\n")
        saida = r["stdout"].rstrip("\r\n")
        erros = r["stderr"].rstrip("\r\n")
        resultado.update(
            rc=r["rc"], stdout=saida, stderr=erros, stdout_lines=saida.splitlines(), stderr_lines=erros.splitlines(),
            changed=False,
        )
        if r["rc"] != 0:
            resultado.update(failed=True, msg="non-zero return code")
        return resultado
