// Runs the envelope fuzz target without libFuzzer (see support/fuzz_smoke.h), seeded with envelopes of every
// status and format.
#include <cstdint>
#include <string>
#include <vector>

#include "support/fuzz_smoke.h"

int main(int argc, char** argv) {
  // Shared opening of a status-1 envelope; the first three seeds close its format element with 0,
  // 1 or 2.
  const std::string status_1 = "<cgi_status><code>1</code><format>";
  // Seeds cover format 0, format 1 as digit pairs with a line break and a blank, format 2 with a
  // second closing tag, statuses 2, 3 and 0, and a body that is no envelope.
  const std::vector<std::string> envelopes = {
      status_1 + "0</format></cgi_status><cgi_data><setup_link></setup_link><files>a;b</files></cgi_data>",
      status_1 + "1</format></cgi_status><cgi_data>2I3M\r\nF7 OO</cgi_data>",
      status_1 + "2</format></cgi_status><cgi_data>x</cgi_data>y</cgi_data>",
      "<cgi_status><code>2</code></cgi_status>",
      "<cgi_status><code>3</code></cgi_status><cgi_data>refused</cgi_data>",
      "<cgi_status><code>0</code></cgi_status>",
      "<html><body>404</body></html>",
  };
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.reserve(envelopes.size());
  // The target takes raw bytes, so each envelope's characters are copied into a byte vector.
  for (const std::string& envelope : envelopes) seeds.emplace_back(envelope.begin(), envelope.end());
  return kestrom::testing::RunFuzzSmoke(argc, argv, seeds, 5000, "");
}
