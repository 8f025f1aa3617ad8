#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/lote_copias.h"

namespace tavo {

// What CopyFile does with a file already standing where the copy goes.
enum class SubstituiExistente : bool { Nao, Sim };
// Whether DeleteFile and DeleteFolder also delete read-only entries.
enum class ApagaSomenteLeitura : bool { Nao, Sim };

// Paths given to and returned by the file-system service are Windows paths
// ("c:\inetpub\wwwroot\tavo"), with "\" or "/" as separators. The real
// service maps them onto the host through the drive map.

struct Pasta {
  std::string Name;     // the folder's own name, as on disk
  std::string Path;     // full path, without a trailing separator
  bool EhLink = false;  // the entry is a symbolic link
};

struct Arquivo {
  std::string Name;
  std::string Path;
  bool EhLink = false;
};

// Reads a text file line by line. Terminators: CR LF, LF, or a lone CR.
// A file that is valid UTF-8 is taken as it is (a leading byte-order mark
// dropped); otherwise it is Windows-1252 and converted to UTF-8.
class LeitorTexto {
 public:
  virtual ~LeitorTexto() = default;
  // True when the next character is a line terminator or no text is left.
  virtual bool AtEndOfLine() = 0;
  // The next line without its terminator; moves past the terminator. Past
  // the end of the text fails with 62.
  virtual std::string ReadLine() = 0;
  // Releases the file. Reading after Close fails.
  virtual void Close() = 0;
};

// The one file-system object of the program.
class SistemaArquivos {
 public:
  virtual ~SistemaArquivos() = default;

  virtual bool FolderExists(const std::string& caminho) = 0;
  // One folder level; its parent must exist. An existing folder fails (58).
  virtual void CreateFolder(const std::string& caminho) = 0;
  // A missing folder fails (76).
  virtual Pasta GetFolder(const std::string& caminho) = 0;
  virtual std::vector<Pasta> SubFolders(const Pasta& pasta) = 0;
  virtual std::vector<Arquivo> Files(const Pasta& pasta) = 0;

  virtual bool FileExists(const std::string& caminho) = 0;
  // For reading only; never creates the file. A missing file fails (53).
  virtual std::unique_ptr<LeitorTexto> OpenTextFile(const std::string& caminho) = 0;

  // Copies `origem` into `pastaDestino` (a folder path ending in "\") under
  // the source's name. A read-only target fails (70); an existing target
  // fails (58) unless `existente` is SubstituiExistente::Sim. The target is replaced atomically: a
  // failed copy leaves the old file whole and no temporary file behind.
  virtual void CopyFile(const std::string& origem, const std::string& pastaDestino,
                        SubstituiExistente existente) = 0;
  // Without ApagaSomenteLeitura::Sim a read-only file fails (70).
  virtual void DeleteFile(const std::string& caminho, ApagaSomenteLeitura somenteLeitura) = 0;
  // With ApagaSomenteLeitura::Sim read-only entries are deleted too.
  virtual void DeleteFolder(const std::string& caminho, ApagaSomenteLeitura somenteLeitura) = 0;
  // 0 (normal) makes the file writable again. Only 0 and 1 (read-only) mean
  // anything here; hidden, system and archive have no counterpart.
  virtual void SetAttr(const std::string& caminho, int atributos) = 0;
  // The entry's own attributes, a symbolic link not followed: 16 for a
  // folder, 1 for read-only (the owner's write bit clear), 0 otherwise. A
  // missing entry fails (53).
  virtual int GetAttr(const std::string& caminho) = 0;

  // The host path a Windows path stands for, existing components found
  // without regard to letter case. Used where a path leaves the program
  // (the database file, the compression kit).
  virtual std::filesystem::path CaminhoHost(const std::string& caminho) = 0;

  // A batch of copies into the web root (lote_copias.h). By default each
  // copy is made at once through SetAttr and CopyFile.
  virtual std::unique_ptr<LoteCopias> IniciaLote();
};

}  // namespace tavo
