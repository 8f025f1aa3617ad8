#!/usr/bin/env python3
"""Checks the package archive against its SHA-256 and unpacks it, reading
it once; run on the server by action_plugins/atualiza_tavo_desempacota.py.

The environment says what to do:
  ARQUIVO      the archive: a file, or - for standard input (as it arrives)
  COMPRIMIDO   1 when it is gzip-compressed
  SOMA         its SHA-256 as the control node made it
  DESTINO      the package folder to make
  MARCA        the mark written last, once the folder is whole (empty: none)

The archive goes through tee once, into tar unpacking it into a folder
beside DESTINO and into openssl hashing it (sha256sum where the server has
no openssl), side by side; none of it passes through this process, whose
reading and copying would cost more than tar's own work. Only when the
whole archive matched its checksum and tar succeeded does that folder
take DESTINO's place and the mark get written, so an archive that arrived
different leaves the old package folder as it was, and a server where
this stopped half-way gets the package again. The archive, when it was
sent as a file, is removed as soon as it is unpacked: the update that
follows needs the room on the school's drive.
"""
import os
import shutil
import subprocess
import sys


def descompressor():
    if os.environ.get("COMPRIMIDO") != "1":
        return []
    # pigz decompresses in a thread of its own beside its reading and
    # checking; gzip where the server has no pigz.
    programa = shutil.which("pigz") or "gzip"
    return [f"--use-compress-program={programa}"]


def somador():
    # OpenSSL's SHA-256 runs at the speed the stream arrives; coreutils'
    # takes about three times as long.
    if shutil.which("openssl"):
        return ["openssl", "dgst", "-sha256", "-r"]
    return ["sha256sum"]


def main():
    arquivo = os.environ["ARQUIVO"]
    soma = os.environ["SOMA"].strip().lower()
    destino = os.environ["DESTINO"].rstrip("/")
    marca = os.environ.get("MARCA", "")
    novo = destino + ".novo"

    shutil.rmtree(novo, ignore_errors=True)
    os.makedirs(novo)
    tar = subprocess.Popen(
        ["tar", "--extract", "--directory", novo] + descompressor() + ["--file", "-"],
        stdin=subprocess.PIPE,
    )
    leitura, escrita = os.pipe()
    hash_ = subprocess.Popen(somador(), stdin=leitura, stdout=subprocess.PIPE)
    os.close(leitura)
    # tee -p: where tar stops early (its pipe closes), the rest is still
    # read and hashed, so an archive that arrived different is told as
    # such, whatever tar made of it.
    with open(arquivo, "rb") if arquivo != "-" else os.fdopen(0, "rb", closefd=False) as entrada:
        tee = subprocess.Popen(["tee", "-p", f"/dev/fd/{escrita}"], stdin=entrada, stdout=tar.stdin,
                               pass_fds=(escrita,))
    os.close(escrita)
    tar.stdin.close()
    tee.wait()
    situacao_tar = tar.wait()
    lido = hash_.communicate()[0].split()

    if hash_.returncode != 0 or not lido or lido[0].decode("ascii", "replace").lower() != soma:
        shutil.rmtree(novo, ignore_errors=True)
        sys.exit("o arquivo do pacote chegou diferente do enviado (SHA-256 não confere)")
    if situacao_tar != 0:
        shutil.rmtree(novo, ignore_errors=True)
        sys.exit(f"o tar não pôde desempacotar o arquivo do pacote (situação {situacao_tar})")

    if arquivo != "-":
        os.remove(arquivo)
    shutil.rmtree(destino, ignore_errors=True)
    if os.path.lexists(destino):
        os.remove(destino)
    os.rename(novo, destino)
    if marca:
        parcial = marca + ".parcial"
        with open(parcial, "w", encoding="utf-8") as saida:
            saida.write(soma + "\n")
        os.replace(parcial, marca)


if __name__ == "__main__":
    main()
