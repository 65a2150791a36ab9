// The ways a run can fail, each with the one line that reports it.
#pragma once

#include <string_view>

namespace bytecopy {

enum class Fault {
  cannot_open,
  cannot_create,
  cannot_position,
  same_file,
  read_failed,
  write_failed
};

// The line, in UTF-8, that tells the user of `fault`.
constexpr std::string_view fault_line(Fault fault) {
  switch (fault) {
    case Fault::cannot_open:
      return "No se puede abrir el fichero.\n";
    case Fault::cannot_create:
      return "No se puede crear el fichero.\n";
    case Fault::cannot_position:
      return "No se puede posicionar el fichero.\n";
    case Fault::same_file:
      return "El fichero de origen y el de destino son el mismo.\n";
    case Fault::read_failed:
      return "\nError al leer el fichero.\n";
    case Fault::write_failed:
      return "\nError al escribir el fichero.\n";
  }
  return "";
}

}  // namespace bytecopy
