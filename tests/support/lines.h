// The tools' own lines, as the tests expect them on standard output (in UTF-8, "\n" line
// ends). Each name means one thing in every test file.
#pragma once

#include <string>
#include <string_view>

namespace testing_support::lines {

// The lines each tool starts its dialogue with: its name and its maker's.
inline const std::string corvain_title = "Corvain 1.0 - by Quorel's ;)";
inline const std::string tamsel_title = "Tamsel 1.0 - by Quorel's ;)";
inline const std::string maker = "Orvella (https://www.orvella.example)";
inline const std::string corvain_banner = "\n" + corvain_title + "\n" + maker + "\n\n";
inline const std::string tamsel_banner = "\n" + tamsel_title + "\n" + maker + "\n\n";

// What each question of the dialogue asks for: its prompt, and the line of an answer that
// gives no value.
inline const std::string extract_source = "Archivo de donde extraer bytes";
inline const std::string extract_destination = "Archivo donde se van a extraer los bytes";
inline const std::string extract_offset = "Offset inicial de los bytes a extraer (en decimal)";
inline const std::string extract_count = "Bytes a extraer";
inline const std::string insert_target = "Archivo donde insertar bytes";
inline const std::string insert_source = "Archivo del que se van a leer los bytes a insertar";
inline const std::string insert_offset =
    "Offset inicial donde comenzar a insertar bytes (en decimal)";

inline std::string prompt(std::string_view question) { return std::string(question) + ": "; }
inline std::string no_value(std::string_view question) {
  return "Valor no válido: " + std::string(question) + "\n";
}
// As the tools write it in code page 437, outside UTF-8 locales.
inline std::string no_value_cp437(std::string_view question) {
  return "Valor no v\xA0lido: " + std::string(question) + "\n";
}

// Every prompt of each tool's dialogue, in order.
inline const std::string corvain_prompts = prompt(extract_source) + prompt(extract_destination) +
                                           prompt(extract_offset) + prompt(extract_count);
inline const std::string tamsel_prompts =
    prompt(insert_target) + prompt(insert_source) + prompt(insert_offset);

// The progress and completion lines without the line end before each.
inline const std::string extracting_text = "Extrayendo bytes...";
inline const std::string extraction_done_text = "Finalizada la extracción";
inline const std::string inserting_text = "Insertando bytes...";
inline const std::string insertion_done_text = "Finalizada la inserción";

inline const std::string extracting = "\n" + extracting_text;
inline const std::string extraction_done = "\n" + extraction_done_text;
// The whole output of an extraction that reaches its count.
inline const std::string extracted = extracting + extraction_done;

inline const std::string inserting = "\n" + inserting_text;
inline const std::string insertion_done = "\n" + insertion_done_text;
// The whole output of an insertion that succeeds.
inline const std::string inserted = inserting + insertion_done;

// The completion lines as the tools write them in code page 437, outside UTF-8 locales.
inline const std::string extraction_done_cp437 = "\nFinalizada la extracci\xA2n";
inline const std::string insertion_done_cp437 = "\nFinalizada la inserci\xA2n";

inline const std::string cannot_open = "No se puede abrir el fichero.\n";
inline const std::string cannot_create = "No se puede crear el fichero.\n";
inline const std::string cannot_position = "No se puede posicionar el fichero.\n";
inline const std::string same_file = "El fichero de origen y el de destino son el mismo.\n";
inline const std::string read_error = "\nError al leer el fichero.\n";
inline const std::string write_error = "\nError al escribir el fichero.\n";
// The line with which a tool that the system gives no memory ends.
inline const std::string short_of_memory = "\nMemoria insuficiente.\n";

// The line with which a tool on a console of its own waits for Enter before it ends
// (Windows).
inline const std::string press_enter_text = "Pulse Intro para salir.";
inline const std::string press_enter = press_enter_text + "\n";

// `text` with each "\n" as "\r\n", as the Windows build writes it on a console or into a
// file.
inline std::string crlf(std::string_view text) {
  std::string written;
  for (const char c : text) {
    written += c == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
  }
  return written;
}

}  // namespace testing_support::lines
