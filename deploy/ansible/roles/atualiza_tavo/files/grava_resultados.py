#!/usr/bin/env python3
"""Writes the result file of every server of a batch in one go.

Reads a JSON object on stdin, {server: result}, and writes each result to
<folder>/<server>/resultado.json (the folder made when missing), through a
temporary file renamed over the old one, so a run stopped half-way leaves
either the old result or the new one, never half of one.

One process for the whole batch instead of one module run per server on
the control node: on a fleet of hundreds that is most of the playbook's
own cost.
"""
import json
import os
import sys


def grava(pasta, servidor, resultado):
    if not servidor or servidor in (".", "..") or "/" in servidor:
        raise SystemExit(f"nome de servidor impróprio para uma pasta: {servidor!r}")
    destino = os.path.join(pasta, servidor)
    os.makedirs(destino, mode=0o755, exist_ok=True)
    final = os.path.join(destino, "resultado.json")
    parcial = final + ".parcial"
    with open(parcial, "w", encoding="utf-8") as saida:
        json.dump(resultado, saida, ensure_ascii=False, indent=4, sort_keys=True)
        saida.write("\n")
    os.chmod(parcial, 0o644)
    os.replace(parcial, final)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("uso: grava_resultados.py PASTA_DOS_DIARIOS < resultados.json")
    resultados = json.load(sys.stdin)
    for servidor, resultado in sorted(resultados.items()):
        grava(sys.argv[1], servidor, resultado)


if __name__ == "__main__":
    main()
