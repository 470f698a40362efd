// The parameter service's writers, the server list and their registration in a service manager.
#include "net/params_service.h"

namespace kestrom {

// Takes the counted reference before calling SetVersion, so the writer is owned from its first use
// on; every writer gets the version fixed when the service was built.
XRef<IXHTTPParamsWriter> TXHTTPParamsService::Hand(TXCustomHTTPParamsWriter* writer) const {
  XRef<IXHTTPParamsWriter> reference(writer);  // the first reference: the writer lives from here
  writer->SetVersion(version_);
  return reference;
}

// Empties the caller's lines first, unlike AttachPostWriter, which keeps what the vector already
// holds.
XRef<IXHTTPParamsWriter> TXHTTPParamsService::NewPostWriter(std::vector<std::string>& lines) {
  lines.clear();
  return Hand(XCreate<TXPostParamsStringsWriter>(lines));
}

XRef<IXHTTPParamsWriter> TXHTTPParamsService::AttachPostWriter(std::vector<std::string>& lines) {
  return Hand(XCreate<TXPostParamsStringsWriter>(lines));
}

XRef<IXHTTPParamsWriter> TXHTTPParamsService::NewPostWriter(const std::string& first_line) {
  return Hand(XCreate<TXPostParamsWriter>(first_line));
}

XRef<IXHTTPParamsWriter> TXHTTPParamsService::NewPostWriter() { return Hand(XCreate<TXPostParamsWriter>()); }

XRef<IXHTTPParamsWriter> TXHTTPParamsService::NewGetWriter() { return Hand(XCreate<TXGetParamsWriter>()); }

XRef<IXHTTPParamsWriter> TXHTTPParamsService::NewGetWriter(const std::string& query) {
  return Hand(XCreate<TXGetParamsWriter>(query));
}

// When the base refuses, domain_ stays untouched; a source that is not a TXServerItem still
// answers true, with only the base part copied.
bool TXServerItem::AssignFrom(Persistent* source) {
  if (!TXCollectionItem::AssignFrom(source)) return false;
  if (auto* from = dynamic_cast<TXServerItem*>(source)) domain_ = from->domain_;
  return true;
}

void TXServerItem::DoClear() {
  TXCollectionItem::DoClear();
  domain_.clear();
}

// Appends through the base Add, then sets the domain on the new item.
TXServerItem* TXServers::Add(const std::string& domain) {
  TXServerItem* item = Add();
  item->SetDomain(domain);
  return item;
}

// Built once, on the first call, and the same vector is answered on every later call.
const std::vector<std::string>& DefaultServerDomains() {
  static const std::vector<std::string> domains = {
      "setup.kestrom.example",   "www.kestrom.example",     "download.kestrom.example",
      "mirror1.kestrom.example", "mirror2.kestrom.example",
  };
  return domains;
}

// The server list stays in XOwned until release passes it to RegisterObject, after all five
// domains are added in order.
void RegisterHTTPParamsService(TXServiceManager& manager, const std::string& version) {
  manager.RegisterService<IXHTTPParamsService>(XCreate<TXHTTPParamsService>(version));
  XOwned<TXServers> servers(XCreate<TXServers>());
  for (const std::string& domain : DefaultServerDomains()) servers->Add(domain);
  manager.RegisterObject(TXServers::StaticClass(), servers.release());
}

}  // namespace kestrom
