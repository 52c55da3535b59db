// Brindlewick's entry point: the program with its built-in configuration.
#include "app/program.h"

int main() {
  bw::app::run_program([] { return bw::app::build_app_context(); });
}
