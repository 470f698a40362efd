# libFuzzer targets, built by a clang configuration with KESTROM_FUZZ=ON (scripts/fuzz.sh).
kestrom_fuzzer(container_fuzzer
  SOURCES ${PROJECT_SOURCE_DIR}/tests/persistence/container_fuzzer.cpp
  LIBS kestrom_persistence)
kestrom_fuzzer(file_version_fuzzer
  SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/file_version_fuzzer.cpp
  LIBS kestrom_platform)
kestrom_fuzzer(document_fuzzer
  SOURCES ${PROJECT_SOURCE_DIR}/tests/persistence/document_fuzzer.cpp
          ${PROJECT_SOURCE_DIR}/tests/persistence/document_fuzz_object.cpp
  LIBS kestrom_persistence)
kestrom_fuzzer(filer_fuzzer
  SOURCES ${PROJECT_SOURCE_DIR}/tests/persistence/filer_fuzzer.cpp
          ${PROJECT_SOURCE_DIR}/tests/persistence/filer_test_objects.cpp
  LIBS kestrom_persistence)
kestrom_fuzzer(language_pack_fuzzer
  SOURCES ${PROJECT_SOURCE_DIR}/tests/lang/language_pack_fuzzer.cpp
  LIBS kestrom_lang)
kestrom_fuzzer(net_data_filer_fuzzer
  SOURCES ${PROJECT_SOURCE_DIR}/tests/net/net_data_filer_fuzzer.cpp
  LIBS kestrom_net)
