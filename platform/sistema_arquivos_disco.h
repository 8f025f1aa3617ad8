#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/caminho_windows.h"
#include "platform/mapa_unidades.h"
#include "platform/resolvedor_caminhos.h"
#include "platform/sistema_arquivos.h"
#include "platform/temporarios_copia.h"

namespace tavo {

// The file-system service over the host's disks. Windows paths are mapped
// through the drive map; names that exist are found without regard to letter
// case. Read-only (the owner's write bit clear) is enforced here, because
// the program usually runs as the superuser, for whom the kernel ignores
// permission bits.
//
// Failures name the path as the caller wrote it: 53 a missing file, 76 a
// missing folder or a path that is not valid, 58 something that exists
// already, 70 permission denied or a read-only target, 61 a full disk.
//
// Before the first copy into a folder, the temporary files that a killed
// copy left there are removed (temporarios_copia.h).
class SistemaArquivosDisco : public SistemaArquivos {
 public:
  explicit SistemaArquivosDisco(MapaUnidades unidades);

  bool FolderExists(const std::string& caminho) override;
  void CreateFolder(const std::string& caminho) override;
  Pasta GetFolder(const std::string& caminho) override;
  std::vector<Pasta> SubFolders(const Pasta& pasta) override;
  std::vector<Arquivo> Files(const Pasta& pasta) override;
  bool FileExists(const std::string& caminho) override;
  std::unique_ptr<LeitorTexto> OpenTextFile(const std::string& caminho) override;
  void CopyFile(const std::string& origem, const std::string& pastaDestino,
                SubstituiExistente existente) override;
  void DeleteFile(const std::string& caminho, ApagaSomenteLeitura somenteLeitura) override;
  void DeleteFolder(const std::string& caminho, ApagaSomenteLeitura somenteLeitura) override;
  void SetAttr(const std::string& caminho, int atributos) override;
  int GetAttr(const std::string& caminho) override;
  std::filesystem::path CaminhoHost(const std::string& caminho) override;
  // Copies on several threads, put in place and flushed together
  // (copia_em_lote.h).
  std::unique_ptr<LoteCopias> IniciaLote() override;

 private:
  struct Entrada {
    std::string nome;
    bool pasta;
    bool link;
  };

  // The path taken apart; one that is not valid fails with 76.
  CaminhoWindows Analisa(const std::string& caminho) const;
  // Where the path lands; a path that is not valid fails with 76.
  Localizado Localiza(const std::string& caminho);
  std::vector<Entrada> Lista(const std::string& caminho);

  MapaUnidades unidades_;
  ResolvedorCaminhos resolvedor_;
  TemporariosAbandonados temporarios_;
};

}  // namespace tavo
