// The tools' own lines, as the tests expect them on standard output (in UTF-8, "\n" line
// ends). Each name means one thing in every test file.
#pragma once

#include <string>

namespace testing_support::lines {

inline const std::string extracting = "\nExtrayendo bytes...";
inline const std::string extraction_done = "\nFinalizada la extracción";
// The whole output of an extraction that reaches its count.
inline const std::string extracted = extracting + extraction_done;

inline const std::string inserting = "\nInsertando bytes...";
inline const std::string insertion_done = "\nFinalizada la inserción";
// The whole output of an insertion that succeeds.
inline const std::string inserted = inserting + insertion_done;

inline const std::string cannot_open = "No se puede abrir el fichero.\n";
inline const std::string cannot_create = "No se puede crear el fichero.\n";
inline const std::string cannot_position = "No se puede posicionar el fichero.\n";
inline const std::string same_file = "El fichero de origen y el de destino son el mismo.\n";
inline const std::string read_error = "\nError al leer el fichero.\n";
inline const std::string write_error = "\nError al escribir el fichero.\n";

}  // namespace testing_support::lines
