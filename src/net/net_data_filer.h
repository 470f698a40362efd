// TXNetDataFiler: reads the tagged envelope of a setup server answer and unwraps its payload.
#pragma once

#include <cstdint>
#include <string>

#include "core/object.h"
#include "net/raw_string_stream.h"

namespace kestrom {

// The envelope reader of a form POST. The response body is written into Buffer, then Parse checks the status
// block and unwraps the payload into Payload.
//
// Envelope (8-bit text; tags are literal ASCII, an element is the text between "<N>" and "</N>"):
//
//   <cgi_status><code>1</code><format>1</format></cgi_status> ... <cgi_data>PAYLOAD</cgi_data>
//
//   - status block: from the first "<cgi_status>" to the first "</cgi_status>" after it;
//   - "code" and "format": the first element of each inside the status block, decimal integers;
//   - payload: from after the first "<cgi_data>" to the LAST "</cgi_data>" of the whole body, so it may hold
//     tags of its own, a closing "</cgi_data>" included.
//
//   code   meaning                     Parse   error recorded in ThreadErrorData()
//      1   success, payload present    true    none (the record is left as it was)
//      2   accepted without payload    true    -1   (Payload empty)
//      3   refused                     false   1003
//      0   failure, or unreadable      false   44   (a code outside 0..3 counts as 0)
//
//   format  payload encoding (read only with code 1; not a number -> 0, outside 0..3 -> 2)
//        0  the bytes as they stand
//        1  digit-pair text (below), decoded to UTF-8
//     2, 3  the bytes as they stand
//
// Digit-pair text: the bytes 0x08, 0x0A, 0x0D and 0x20 stand for themselves; every other character starts a
// pair of digits of kDigitAlphabet in radix 25, most significant first, whose value is one UTF-16 code unit.
// Two radix-25 digits reach at most 624, so every code unit is below the surrogate range and becomes one or
// two UTF-8 bytes. A character that is not a radix-25 digit, or a pair cut off by the end of the text, makes
// the whole envelope unreadable (code 0).
//
//   XOwned<TXNetDataFiler> filer = XMakeOwned<TXNetDataFiler>();
//   filer->Buffer.Write(body.data(), body.size());
//   if (filer->Parse()) Use(filer->Payload);
//
// Thread-safety: one thread at a time; Parse records its error in the calling thread's error record.
class TXNetDataFiler : public TXObject {
 public:
  KX_CLASS(TXNetDataFiler, TXObject)

  TXNetDataFiler() = default;

  std::uint8_t Status = 0;  // envelope status code, 0..3
  std::uint8_t Format = 0;  // payload format, 0..3
  // Receives the response body; owned, lives as long as the filer. Parse reads all of it (whatever the
  // position) and empties it.
  TXRawStringStream Buffer;
  // The unwrapped payload (raw bytes; UTF-8 text for format 1) after a Parse that answered true; empty
  // otherwise.
  std::string Payload;

  // Reads Buffer: sets Status, Format and Payload, records the error of the table above, empties Buffer and
  // answers whether the envelope carries a usable answer (status 1 or 2).
  bool Parse();
};

}  // namespace kestrom
