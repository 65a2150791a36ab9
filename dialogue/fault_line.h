// The line that reports each way a run can fail.
#pragma once

#include <string_view>

#include "bytecopy/outcome.h"

namespace dialogue {

// The line, in UTF-8, that tells the user of `fault`.
constexpr std::string_view fault_line(bytecopy::Fault fault) {
  using bytecopy::Fault;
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

}  // namespace dialogue
