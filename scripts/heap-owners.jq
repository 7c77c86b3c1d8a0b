# Who made the heap allocations of a DHAT profile (valgrind --tool=dhat):
# one tab-separated line per program point (a distinct allocation stack),
#   owner, call, product function, blocks, bytes
# Each stack is attributed by its innermost frame outside the C library,
# libstdc++, the dynamic loader and valgrind's own preload:
# - "PRODUCT CODE ITSELF" when that frame is in $program and everything below
#   it is an allocation function (malloc, operator new, ...);
# - "C library for the product" when the product called a C-library or
#   loader function that allocated (call: that function);
# - "library start-up" when the allocation happened in the initialiser of a
#   library that a product dlopen brought in (call: that library);
# - "simulated board" when the stand-ins or their model did (call: trace log
#   or board model);
# - "C runtime alone" when no such frame exists (process start and exit).
# Run: jq -r --arg program rxflash -f heap-owners.jq dhat.out
def frame:
  capture("^0x[0-9A-Fa-f]+: (?<function>.*) \\((?<location>[^()]*)\\)$")
  | .module = (if .location | startswith("in ") then .location | sub(".*/"; "") else "" end);
def owner:
  if .module == $program then "product"
  elif .module | test("^(libsimboard\\.so|nvapi\\.dll|KAV\\.DLL|atipdlxx\\.dll|USER32)$") then "board"
  else "system" end;
def allocator: .function | test("^(malloc|calloc|realloc|memalign|posix_memalign|aligned_alloc|operator new)\\b");
def library_start_up: [.[] | select(.module != "" and (.module | startswith("vgpreload") | not))][0].module;

.ftbl as $table
| .pps[] as $point
| [$point.fs[] | $table[.] | frame] as $frames
| ([$frames[] | owner != "system"] | index(true)) as $at
| if $at == null then
    ["C runtime alone", $frames[0].function, "-"]
  elif ($frames[$at] | owner) == "board" then
    ["simulated board", (if any($frames[]; .function | test("TraceLog")) then "trace log" else "board model" end), "-"]
  elif all($frames[:$at][]; allocator) then
    ["PRODUCT CODE ITSELF", $frames[$at - 1].function, $frames[$at].function]
  elif any($frames[:$at][]; .function == "call_init") then
    ["library start-up", ($frames[:$at] | library_start_up), $frames[$at].function]
  else
    ["C library for the product", $frames[$at - 1].function, $frames[$at].function]
  end
| . + [$point.tbk, $point.tb]
| @tsv
