"""Rehearses, updates and checks once more on the server as one job
(files/executa.sh), started detached and watched until it ends; brings
the server's journal back with its end and removes what the role left on
the server.

What Ansible's async task would do for the update, at a fraction of its
cost per server: async starts Python twice on the server for the job and
once more for every look at it (async_status is a module), so a server
pays a module run per poll interval, and the end is noticed only at the
next poll, up to a whole interval late. Here the job holds a lock while it
runs; each look is one shell command over the task's connection that
waits on that lock for up to the interval (flock -w), so it returns the
moment the job ends, and the same command reads back everything the job
wrote, the journal with it, and cleans up. The rehearsal, the update and
the check after it are one job instead of a task each.

The job is bounded by tempo_maximo (timeout kills it, the program
included); a look that fails (a network bounce, the connection reset) is
tried again until then, as Ansible's async polling does.

Arguments: programa, ensaiar, atualizar (false under --check: only the
rehearsal), tempo_maximo, intervalo (seconds), diario (the journal on the
server), diario_local (where it goes on the control node; written only
when the update ran), remover (folders on the server removed at the end,
may be empty).

Returns, shaped as the command module's results: ajuda, ensaio,
atualizacao (with delta) and depois, each only when that run happened;
changed when the update ran; removido, the folders removed.
"""
import datetime
import os
import shlex
import tempfile
import time

from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible.module_utils.common.text.converters import to_bytes, to_text
from ansible.module_utils.parsing.convert_bool import boolean
from ansible.plugins.action import ActionBase

# The look's exit status while the job still holds its lock.
AINDA_RODA = 75

# What the job writes, read back in this order once it ended.
ARQUIVOS = (
    "ajuda.out", "ajuda.err", "ajuda.rc", "ensaio.out", "ensaio.err", "ensaio.rc",
    "atualiza.out", "atualiza.err", "atualiza.rc", "atualiza.inicio", "atualiza.fim",
    "depois.out", "depois.err", "depois.rc", "fim", "diario",
)


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _VALID_ARGS = frozenset(
        ("programa", "ensaiar", "atualizar", "tempo_maximo", "intervalo", "diario", "diario_local", "remover")
    )

    def run(self, tmp=None, task_vars=None):
        resultado = super().run(tmp, task_vars)
        args = self._task.args
        try:
            programa = args["programa"]
            ensaiar = boolean(args.get("ensaiar", True))
            atualizar = boolean(args.get("atualizar", True))
            tempo_maximo = int(args.get("tempo_maximo", 7200))
            intervalo = max(1, int(args.get("intervalo", 5)))
        except (KeyError, TypeError, ValueError) as erro:
            raise AnsibleActionFail(f"argumento impróprio: {erro}")
        diario = args.get("diario") or ""
        diario_local = args.get("diario_local") or ""
        remover = [p for p in (args.get("remover") or []) if p]

        script = os.path.join(os.path.dirname(os.path.dirname(__file__)), "files", "executa.sh")
        with open(script, "rb") as f:
            codigo = f.read()
        variaveis = self._compute_environment_string()
        trabalho = self._inicia(codigo, variaveis, programa, ensaiar, atualizar, tempo_maximo)

        limite = time.monotonic() + tempo_maximo + 2 * intervalo
        while True:
            try:
                saida = self._olha(trabalho, intervalo, diario if atualizar else "", remover)
            except AnsibleConnectionFailure:
                if time.monotonic() > limite:
                    raise
                try:
                    self._connection.reset()
                except AttributeError:
                    pass
                time.sleep(intervalo)
                continue
            if saida is not None:
                break
            if time.monotonic() > limite:
                raise AnsibleActionFail(f"o trabalho no servidor passou de {tempo_maximo} s e não terminou")

        arquivos = _le_arquivos(saida)
        if "fim" not in arquivos and "atualiza.inicio" in arquivos and "atualiza.rc" not in arquivos:
            # Killed on the way (its time ran out, the server's processes
            # were killed): the update did not end by itself.
            arquivos["atualiza.rc"] = b"-9\n"
            arquivos.setdefault("atualiza.fim", to_bytes(str(time.time())))
        elif "fim" not in arquivos:
            raise AnsibleActionFail("o trabalho no servidor terminou antes do fim e sem atualizar")

        for nome, chave in (("ajuda", "ajuda"), ("ensaio", "ensaio"), ("atualiza", "atualizacao"), ("depois", "depois")):
            if nome + ".rc" in arquivos:
                resultado[chave] = _execucao(arquivos, nome)
        if "atualizacao" in resultado:
            try:
                inicio = float(arquivos["atualiza.inicio"])
                fim = float(arquivos["atualiza.fim"])
                resultado["atualizacao"]["delta"] = str(datetime.timedelta(seconds=max(0.0, fim - inicio)))
            except (KeyError, ValueError):
                resultado["atualizacao"]["delta"] = ""
            if diario_local and "diario" in arquivos:
                _grava(diario_local, arquivos["diario"])
        resultado.update(changed="atualizacao" in resultado, removido=remover)
        return resultado

    def _executa(self, comando, entrada=b"\n"):
        r = self._low_level_execute_command(comando, in_data=entrada, encoding_errors="surrogateescape")
        return r["rc"], r["stdout"], r["stderr"]

    def _inicia(self, codigo, variaveis, programa, ensaiar, atualizar, tempo_maximo):
        # The job's folder and its lock are made, the lock taken and the
        # job started with it in one command; the job's script arrives on
        # standard input. setsid -f leaves it in a session of its own,
        # apart from the connection's, and its output goes nowhere, so the
        # command returns at once.
        ambiente = " ".join(
            p for p in (
                variaveis,
                "PROGRAMA=" + shlex.quote(programa),
                "ENSAIAR=" + ("1" if ensaiar else "0"),
                "ATUALIZAR=" + ("1" if atualizar else "0"),
            ) if p
        )
        comando = (
            't=$(mktemp -d "${TMPDIR:-/tmp}/atualiza_tavo.XXXXXX") && cat > "$t/executa.sh"'
            ' && exec 9> "$t/trava" && flock 9'
            f' && {ambiente} setsid -f timeout -s KILL {tempo_maximo} /bin/bash "$t/executa.sh" "$t"'
            ' < /dev/null > /dev/null 2>&1 && echo "$t"'
        )
        rc, saida, erros = self._executa(comando, codigo)
        trabalho = saida.strip().splitlines()[-1:] if rc == 0 else []
        if not trabalho:
            raise AnsibleActionFail("não foi possível iniciar a atualização no servidor: "
                                    + ((erros.strip().splitlines() or [f"situação {rc}"])[-1]))
        return trabalho[0]

    def _olha(self, trabalho, intervalo, diario, remover):
        """None while the job runs; once it ended, what it wrote."""
        t = shlex.quote(trabalho)
        partes = " ".join(shlex.quote(a) for a in ARQUIVOS[:-1])
        # The journal only when the update ran: otherwise the copy brought
        # back before is still the server's.
        copia_diario = ""
        if diario:
            copia_diario = (f"[ -e {t}/atualiza.inicio ] && [ -f {shlex.quote(diario)} ]"
                            f" && ln -s {shlex.quote(diario)} {t}/diario;")
        apaga = " ".join(shlex.quote(p) for p in [trabalho] + remover)
        comando = (
            f"flock -E {AINDA_RODA} -w {intervalo} {t}/trava true || exit $?; {copia_diario}"
            f" cd {t} && for a in {partes} diario; do [ -e \"$a\" ] || continue;"
            ' printf "%s %s\\n" "$a" "$(wc -c < "$a")"; cat "$a"; done;'
            f" cd / && rm -rf {apaga}"
        )
        rc, saida, erros = self._executa(comando)
        if rc == AINDA_RODA:
            return None
        if rc != 0:
            raise AnsibleActionFail("não foi possível ler o fim da atualização no servidor: "
                                    + ((erros.strip().splitlines() or [f"situação {rc}"])[-1]))
        return to_bytes(saida, errors="surrogateescape")


def _le_arquivos(saida):
    """{name: bytes} from the job's read-back: each file's name and size
    on a line, then its bytes."""
    arquivos = {}
    posicao = 0
    while posicao < len(saida):
        fim_da_linha = saida.find(b"\n", posicao)
        if fim_da_linha < 0:
            break
        cabecalho = saida[posicao:fim_da_linha].split(b" ")
        if len(cabecalho) != 2 or not cabecalho[1].isdigit():
            raise AnsibleActionFail("a leitura do fim da atualização veio truncada")
        tamanho = int(cabecalho[1])
        inicio = fim_da_linha + 1
        arquivos[to_text(cabecalho[0])] = saida[inicio:inicio + tamanho]
        posicao = inicio + tamanho
    return arquivos


def _execucao(arquivos, nome):
    """One run's result, as the command module gives it."""
    saida = to_text(arquivos.get(nome + ".out", b""), errors="surrogate_then_replace").rstrip("\r\n")
    erros = to_text(arquivos.get(nome + ".err", b""), errors="surrogate_then_replace").rstrip("\r\n")
    rc = int(arquivos[nome + ".rc"].strip() or b"-1")
    return {"rc": rc, "stdout": saida, "stderr": erros, "stdout_lines": saida.splitlines(),
            "stderr_lines": erros.splitlines(), "failed": rc != 0, "changed": nome == "atualiza"}


def _grava(destino, conteudo):
    """The file on the control node, whole or not at all."""
    pasta = os.path.dirname(destino)
    os.makedirs(pasta, mode=0o755, exist_ok=True)
    descritor, parcial = tempfile.mkstemp(dir=pasta, prefix=".atualizacao.", suffix=".parcial")
    try:
        with os.fdopen(descritor, "wb") as saida:
            saida.write(conteudo)
        os.chmod(parcial, 0o644)
        os.replace(parcial, destino)
    except BaseException:
        os.unlink(parcial)
        raise
