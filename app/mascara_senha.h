#pragma once

#include <string>
#include <string_view>

namespace tavo {

// The configured database password never reaches an output: standard
// output and error, the window's boxes and captions, the journal. Every
// face passes its texts through MascaraSenhaConfigurada at the moment it
// shows or writes them, whatever the text is (a version label, a script's
// statement in a report, a progress line).

// `texto` with every occurrence of `senha` replaced by eight mask
// characters, however short the password; nothing else of the text
// changes, byte for byte. The mask is eight '*', or of the first of '#',
// '%', '@', '+', '~' that the password does not hold, so that no mask can
// join the text around it into the password again and masking twice
// changes nothing more. An occurrence that would split one of the text's
// UTF-8 characters is not one: the text stays valid UTF-8 where it was.
// An empty password masks nothing.
std::string MascaraSenha(std::string_view texto, std::string_view senha);

// The password the settings gave, kept for the process's outputs: set once
// where the settings are read, before any output can carry it.
void DefineSenhaParaMascarar(std::string senha);

// MascaraSenha with the password kept by DefineSenhaParaMascarar (none
// before it is set).
std::string MascaraSenhaConfigurada(std::string_view texto);

}  // namespace tavo
