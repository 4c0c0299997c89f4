// The shell as the local demo and the end-to-end tests run it: its
// application host is the platform stand-in on 127.0.0.1, whose throwaway
// certificate (made when it was built) it trusts for that host.
#include "selvo/program_entry.hpp"
#include "selvo/settings.hpp"

int main(int argc, char** argv) {
  selvo::Settings settings = selvo::Settings::for_hosts(SELVO_STANDIN_HOST, "www.selvo.example", "selvo.example");
  settings.test_certificate_file = SELVO_STANDIN_CERT;
  selvo::run_program(selvo::command_line(argc, argv), settings);
}
