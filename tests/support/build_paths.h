#pragma once
// Where the build under test put its programs, and where the tree keeps the scripts some tests run.
// They are compiled into one generated file: no other file of a test program then changes with the
// folders a clone is made and built in, so a fresh clone finds those objects in the compiler cache.

namespace quorvane::test::build {

const char* quorvane();
const char* quorvane_daemon();
const char* quorvane_agent();
const char* quorvane_test_host();
const char* frame_decode_tool();
const char* build_dir();
const char* artifacts_dir();
const char* bridge_script();
const char* page_command_table();
const char* open_bundle_script();
const char* update_stub_script();

}  // namespace quorvane::test::build
