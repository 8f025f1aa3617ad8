#pragma once

#include <string>
#include <string_view>

namespace tavo {

// How a connection may use its file.
enum class ModoAcesso {
  LeituraEEscrita,
  // ADO's "Mode=Read": the file is opened read-only and never written, not
  // even a journal beside it.
  SoLeitura,
};

// What the provider takes from a connection text.
struct TextoConexao {
  std::string provider;
  std::string dataSource;
  std::string senha;
  ModoAcesso modo = ModoAcesso::LeituraEEscrita;
  bool temProvider = false;
  bool temDataSource = false;
};

// Reads a connection text: `key=value` pairs separated by ";", keys in any
// letter case with blanks around them allowed. Provider, Data Source, Mode
// and Jet OLEDB:Database Password are taken; other keys are ignored, and so
// is a piece without "=".
//
// A value may be enclosed in double or single quotes, the way OLE DB quotes
// them: inside, the enclosing quote written twice stands for one, and ";"
// and "=" are plain characters. A quoted value is taken whole, so nothing
// inside it can start another pair; only blanks may follow it before the
// next ";". A quote left open fails (-2147467259) with a description that
// names the key and shows nothing of the value.
//
// An unquoted value is taken as written up to the next ";". An unquoted
// password, as older texts carry it, runs on through ";" until a piece that
// starts with a key the provider knows ("Data Source=", "Mode=", "Jet
// OLEDB:...=", and so on) or the end of the text.
//
// Mode=Read (or ADO's number for it, 1) opens the file read-only; any other
// mode reads and writes.
TextoConexao LeTextoConexao(const std::string& texto);

// The value written as a quoted connection-text value: in double quotes,
// a double quote inside doubled. Whatever it holds, it stays one value.
std::string ValorEntreAspas(std::string_view valor);

// The connection text for a database file and its password, as the program
// opens it: the password always quoted, the path quoted only when it holds
// a character that would end or open a value.
std::string MontaTextoConexao(const std::string& caminho, const std::string& senha,
                              ModoAcesso modo = ModoAcesso::LeituraEEscrita);

}  // namespace tavo
