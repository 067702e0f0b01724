#!/usr/bin/env bash
# The script check and the plan over a 20,000-line script and 3,000 members (and a larger
# one, to show it grows linearly).  usage: bench/script/run.sh  (native build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench=$root/build/native/bench/script/bench_script
cmake --build --preset native --target bench_script > /dev/null
"$bench" 20000 3000
"$bench" 200000 30000
