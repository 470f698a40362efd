// Registration of the install model's classes with the class registry.
#pragma once

namespace kestrom {

// Registers the persistence layer's classes, then the package classes (TXInstall and TXUndo with their parts)
// and every item class from TXUICustomItem to TXUIRegSearchVersionItem, so that documents and filers can
// create them from stored class names. Call at start-up, before other threads use the registry; calling it
// again is harmless.
void RegisterInstallModelClasses();

}  // namespace kestrom
