#pragma once

#include <string>

namespace tavo {

// What the provider takes from a connection text.
struct TextoConexao {
  std::string provider;
  std::string dataSource;
  std::string senha;
  bool temProvider = false;
  bool temDataSource = false;
};

// Reads a connection text: `key=value` pairs separated by ";", keys in any
// letter case with blanks around them allowed, values as written. Provider,
// Data Source and Jet OLEDB:Database Password are taken; other keys are
// ignored, and so is a piece without "=".
//
// The password is pasted into the text unquoted, so it may itself hold ";".
// Its value therefore runs on, ";" included, until a piece that starts with
// a key the provider knows ("Data Source=", "Mode=", "Jet OLEDB:...=", and
// so on) or the end of the text. A password holding such a piece cannot be
// written in a connection text, and a ";" that ends the text after the
// password belongs to it.
TextoConexao LeTextoConexao(const std::string& texto);

}  // namespace tavo
