# Script mode: cmake -DDIST=<folder> -DOUT=<file.cpp> -P embed_assets.cmake
# Each file is pulled in with the assembler's .incbin, which costs the compiler nothing however large
# the bundle grows. A content hash per file is written into the source so that a rebuilt page with
# unchanged file names still recompiles.
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
set(asm "")
set(table "")
set(index 0)
foreach(rel IN LISTS files)
  set(abs ${DIST}/${rel})
  file(SHA256 ${abs} hash)
  string(APPEND asm "    \".section .rodata.quorvane_assets,\\\"a\\\"\\n\"\n")
  string(APPEND asm "    \".balign 16\\n\"\n")
  string(APPEND asm "    \"quorvane_asset_${index}_begin:\\n\"\n")
  string(APPEND asm "    \".incbin \\\"${abs}\\\"\\n\"\n")
  string(APPEND asm "    \"quorvane_asset_${index}_end:\\n\"\n")
  string(APPEND asm "    \".byte 0\\n\"\n")
  string(APPEND asm "    \".previous\\n\"  // ${hash}\n")
  string(APPEND table "extern \"C\" const char quorvane_asset_${index}_begin[];\n")
  string(APPEND table "extern \"C\" const char quorvane_asset_${index}_end[];\n")
  math(EXPR index "${index} + 1")
endforeach()

set(entries "")
set(index 0)
foreach(rel IN LISTS files)
  string(APPEND entries "    {\"/${rel}\", {quorvane_asset_${index}_begin, static_cast<std::size_t>(quorvane_asset_${index}_end - quorvane_asset_${index}_begin)}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT}.tmp "// Generated from ui/dist by cmake/embed_assets.cmake. Do not edit.
#include \"app/embedded_assets.h\"

__asm__(
${asm});

${table}
namespace quorvane::app {

std::span<const EmbeddedAsset> embedded_assets() {
    static const EmbeddedAsset assets[] = {
${entries}    };
    return assets;
}

}  // namespace quorvane::app
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
