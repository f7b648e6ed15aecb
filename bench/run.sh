#!/usr/bin/env bash
# Runs the benchmarks and prints every figure also as a ratio to the memcpy of
# the same input in the same run (BM_Memcpy/<kind>).
#   bench/run.sh [BUILD_DIR] [FILTER] [MIN_TIME]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter=${2:-.}
min_time=${3:-0.3}
bench/make_inputs.sh bench/inputs >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
# The memcpy baselines always run, whatever the filter.
"$build/bench/zelvo_bench" --benchmark_filter="BM_Memcpy|$filter" --benchmark_min_time="$min_time" \
  --benchmark_format=json >"$json"
python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
# The machine, so that figures from two machines can be compared.
cpu = {}
try:
    for line in open("/proc/cpuinfo"):
        key, _, value = line.partition(":")
        key = key.strip()
        if key in ("vendor_id", "model name", "cpu family", "model", "stepping") and key not in cpu:
            cpu[key] = value.strip()
except OSError:
    pass
print(f"processor: {cpu.get('model name', '?')} ({cpu.get('vendor_id', '?')}, family {cpu.get('cpu family', '?')}, "
      f"model {cpu.get('model', '?')}, stepping {cpu.get('stepping', '?')}), {data['context'].get('num_cpus', '?')} "
      f"logical processors, {data['context'].get('mhz_per_cpu', '?')} MHz")
caches = []
for c in data["context"].get("caches", []):
    kind = {"Data": "d", "Instruction": "i"}.get(c["type"], "")
    size = c["size"]
    text = f"{size >> 20} MiB" if size >= 1 << 20 else f"{size >> 10} KiB"
    shared = f" shared by {c['num_sharing']}" if c.get("num_sharing", 1) > 1 else ""
    caches.append(f"L{c['level']}{kind} {text}{shared}")
print("caches: " + ", ".join(caches))
print("loops chosen in this run:")
for key in sorted(k for k in data["context"] if k.startswith("zelvo_path_")):
    print("  " + data["context"][key])
print()
kinds = ["binary", "text", "zeros", "random", "media"]
memcpy = {}
for b in data["benchmarks"]:
    if b["name"].startswith("BM_Memcpy/"):
        memcpy[kinds[int(b["name"].split("/")[1])]] = b["bytes_per_second"]
print(f"{'benchmark':48} {'input':8} {'MB/s':>10} {'x memcpy':>9}")
for b in data["benchmarks"]:
    if "bytes_per_second" not in b:
        continue
    last = b["name"].rsplit("/", 1)[-1]
    # The label starts with the input's kind ("binary", "text -> 123 bytes", ...).
    label = (b.get("label") or "").split(" ")[0]
    kind = label or (kinds[int(last)] if last.isdigit() and int(last) < len(kinds) else "")
    base = memcpy.get(kind)
    ratio = f"{b['bytes_per_second'] / base:9.3f}" if base else "        -"
    print(f"{b['name']:48} {kind:8} {b['bytes_per_second'] / 1e6:10.1f} {ratio}  {b.get('label', '')}")
PY

# The Bytes view's painting (built with the window), beside a memcpy of the bytes
# one screen shows.
view="$build/bench/zelvo_bench_view"
if [ -x "$view" ]; then
  "$view" --benchmark_filter="BM_MemcpyScreen|$filter" --benchmark_min_time="$min_time" \
    --benchmark_format=json 2>/dev/null >"$json"
  python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
base = next((b["bytes_per_second"] for b in data["benchmarks"] if b["name"] == "BM_MemcpyScreen"), None)
print()
print(f"{'benchmark (Bytes view)':48} {'time/frame':>12} {'MB/s':>10} {'x memcpy':>9}")
for b in data["benchmarks"]:
    if "bytes_per_second" not in b:
        continue
    ratio = f"{b['bytes_per_second'] / base:9.6f}" if base else "        -"
    frame = f"{b['real_time']:.3f} {b['time_unit']}"
    print(f"{b['name']:48} {frame:>12} {b['bytes_per_second'] / 1e6:10.3f} {ratio}  {b.get('label', '')}")
PY
fi
