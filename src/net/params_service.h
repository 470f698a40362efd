// The request parameter service (IXHTTPParamsService), the server list (TXServers) and their registration.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/collection.h"
#include "core/managed_object.h"
#include "core/published.h"
#include "core/service_manager.h"
#include "net/params_writer.h"

namespace kestrom {

// Makes parameter writers {541D22B2-C37E-4976-BCC4-70764FDB1801}. Callers look it up in the network layer's
// service manager by this identity:
//
//   auto* params = ServiceManager().FindServiceAs<IXHTTPParamsService>();
//   XRef<IXHTTPParamsWriter> writer = params->NewPostWriter(fields);   // fields: std::vector<std::string>
//   writer->Add("app", app_id)->Add("ver", version);
//
// Every writer it answers is new, counted, and carries the application's version for AddVersion.
// Thread-safety: any thread (it keeps no state besides the version, fixed at construction).
class IXHTTPParamsService : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{541D22B2-C37E-4976-BCC4-70764FDB1801}");

  // Empties `lines` and answers a TXPostParamsStringsWriter over it. `lines` must outlive the writer.
  virtual XRef<IXHTTPParamsWriter> NewPostWriter(std::vector<std::string>& lines) = 0;
  // A TXPostParamsStringsWriter over `lines`, which keep what they hold. `lines` must outlive the writer.
  virtual XRef<IXHTTPParamsWriter> AttachPostWriter(std::vector<std::string>& lines) = 0;
  // A TXPostParamsWriter whose own list starts with the line `first_line`.
  virtual XRef<IXHTTPParamsWriter> NewPostWriter(const std::string& first_line) = 0;
  // A TXPostParamsWriter with an empty list of its own.
  virtual XRef<IXHTTPParamsWriter> NewPostWriter() = 0;
  // A TXGetParamsWriter with an empty query.
  virtual XRef<IXHTTPParamsWriter> NewGetWriter() = 0;
  // A TXGetParamsWriter whose query starts as `query`.
  virtual XRef<IXHTTPParamsWriter> NewGetWriter(const std::string& query) = 0;

 protected:
  ~IXHTTPParamsService() override = default;
};

// The parameter service. The network layer sits below the wizard engine that knows the application's version,
// so start-up passes that text in (RegisterHTTPParamsService); the service hands it to each writer it makes.
// Counted with atomic arithmetic: the service manager holds it, and frees it when the manager is freed.
class TXHTTPParamsService : public TXManagedObject, public virtual IXHTTPParamsService {
 public:
  KX_CLASS(TXHTTPParamsService, TXManagedObject)

  explicit TXHTTPParamsService(std::string version)
      : TXManagedObject(XCountingMode::kInterlocked), version_(std::move(version)) {}

  XRef<IXHTTPParamsWriter> NewPostWriter(std::vector<std::string>& lines) override;
  XRef<IXHTTPParamsWriter> AttachPostWriter(std::vector<std::string>& lines) override;
  XRef<IXHTTPParamsWriter> NewPostWriter(const std::string& first_line) override;
  XRef<IXHTTPParamsWriter> NewPostWriter() override;
  XRef<IXHTTPParamsWriter> NewGetWriter() override;
  XRef<IXHTTPParamsWriter> NewGetWriter(const std::string& query) override;

  // The application's own version text, written by AddVersion.
  const std::string& Version() const { return version_; }

 private:
  // Gives `writer` the version and answers it as a counted reference.
  XRef<IXHTTPParamsWriter> Hand(TXCustomHTTPParamsWriter* writer) const;

  const std::string version_;
};

// One server domain. Published: Domain.
// Thread-safety: one thread at a time.
class TXServerItem : public TXCollectionItem {
 public:
  KX_CLASS(TXServerItem, TXCollectionItem)

  explicit TXServerItem(Collection* collection) : TXCollectionItem(collection) {}

  static void DescribeProperties(XPropertyBuilder<TXServerItem>& p) { p.String("Domain", &TXServerItem::domain_); }

  const std::string& Domain() const { return domain_; }
  void SetDomain(std::string value) { domain_ = std::move(value); }

 protected:
  // Copies Domain from another server item.
  bool AssignFrom(Persistent* source) override;
  // Domain empty.
  void DoClear() override;

 private:
  std::string domain_;
};

// The list of the vendor's server domains, registered in the network layer's service manager under its class.
// Read only after start-up has filled it. Thread-safety: filled on the main thread, read-only afterwards.
class TXServers : public TXCollection<TXServerItem> {
 public:
  KX_CLASS(TXServers, Collection)

  TXServers() = default;

  using TXCollection<TXServerItem>::Add;
  // Appends a server with `domain`.
  TXServerItem* Add(const std::string& domain);
};

// The domains TXServers holds after RegisterHTTPParamsService, in order.
const std::vector<std::string>& DefaultServerDomains();

// Registers in `manager`: a TXHTTPParamsService carrying `version` (the application's own version text, "5.1"
// for the setup program) under the identity of IXHTTPParamsService, and a TXServers holding
// DefaultServerDomains() under the class TXServers. Earlier registrations of either are replaced. Start-up
// calls it once, on the main thread, before any worker may look the service up.
void RegisterHTTPParamsService(TXServiceManager& manager, const std::string& version);

}  // namespace kestrom
