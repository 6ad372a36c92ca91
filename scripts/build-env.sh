# Shared by ./setup and ./test: job counts and configuring a build tree.

# The peak resident set of the largest compile or link of each kind of tree, in MiB (measured:
# docs/design/build.md, "Memory of a build"). A tree runs no more jobs at once than fit in the memory
# available at its start.
CORVANE_JOB_MIB_RELEASE=1550
CORVANE_JOB_MIB_SANITIZER=2450

# The memory the build may use, in KiB: the system's MemAvailable, or what the process's memory cgroup
# (and each cgroup above it) leaves below its limit, where that is less. CORVANE_MEMORY_KIB overrides
# (to try a smaller machine).
available_memory_kib() {
  if [ -n "${CORVANE_MEMORY_KIB:-}" ]; then
    echo "$CORVANE_MEMORY_KIB"
    return
  fi
  local kib
  kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
  [ -n "$kib" ] || kib=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo 2>/dev/null)
  [ -n "$kib" ] || kib=$((1 << 40))
  # cgroup v2 ("0::/path": memory.max, memory.current) and v1 ("N:...memory...:/path").
  local line path dir limit used
  while IFS= read -r line; do
    case "$line" in
      0::*) path=${line#0::}; dir=/sys/fs/cgroup ;;
      *:memory:*|*:memory,*:*|*,memory:*|*,memory,*:*) path=${line#*:*:}; dir=/sys/fs/cgroup/memory ;;
      *) continue ;;
    esac
    while :; do
      limit="" used=""
      if [ -r "$dir$path/memory.max" ]; then
        limit=$(cat "$dir$path/memory.max") used=$(cat "$dir$path/memory.current" 2>/dev/null)
      elif [ -r "$dir$path/memory.limit_in_bytes" ]; then
        limit=$(cat "$dir$path/memory.limit_in_bytes") used=$(cat "$dir$path/memory.usage_in_bytes" 2>/dev/null)
      fi
      if [[ $limit =~ ^[0-9]+$ ]] && [ "$limit" -lt $((1 << 50)) ]; then
        local left=$(((limit - ${used:-0}) / 1024))
        [ "$left" -lt "$kib" ] && kib=$left
      fi
      [ -z "$path" ] || [ "$path" = / ] && break
      path=${path%/*}
    done
  done </proc/self/cgroup 2>/dev/null
  echo "$kib"
}

# The jobs for a tree of the given kind (release, sanitizer): JOBS where set, otherwise the smaller of
# the processors and the available memory over the kind's largest job, at least one.
jobs_for() {
  if [ -n "${JOBS:-}" ]; then
    echo "$JOBS"
    return
  fi
  local mib
  case "$1" in
    release) mib=$CORVANE_JOB_MIB_RELEASE ;;
    sanitizer) mib=$CORVANE_JOB_MIB_SANITIZER ;;
    *) echo "jobs_for: unknown kind $1" >&2; return 2 ;;
  esac
  local processors memory jobs
  processors=$(nproc)
  memory=$(available_memory_kib)
  jobs=$((memory / (mib * 1024)))
  [ "$jobs" -gt "$processors" ] && jobs=$processors
  [ "$jobs" -lt 1 ] && jobs=1
  echo "Jobs for a $1 tree: $jobs ($processors processors, $((memory / 1024)) MiB available, $mib MiB a job; JOBS overrides)" >&2
  echo "$jobs"
}

# configure_tree DIR TYPE [-DNAME=VALUE...]: configures the tree once; an existing tree whose cache
# differs from a given setting (CORVANE_WERROR and CORVANE_CONFORMANCE_DIR from the environment among
# them) is configured again.
configure_tree() {
  local dir=$1 type=$2
  shift 2
  local settings=(-DCMAKE_BUILD_TYPE="$type")
  if command -v ccache >/dev/null 2>&1; then
    settings+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  if [ -n "${CORVANE_WERROR:-}" ]; then settings+=(-DCORVANE_WERROR="$CORVANE_WERROR"); fi
  if [ -n "${CORVANE_CONFORMANCE_DIR:-}" ]; then settings+=(-DCORVANE_CONFORMANCE_DIR="$CORVANE_CONFORMANCE_DIR"); fi
  settings+=("$@")
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "${settings[@]}"
    return
  fi
  local setting name value
  for setting in "${settings[@]}"; do
    name=${setting#-D}
    value=${name#*=}
    name=${name%%=*}
    if ! awk -v name="$name:" -v value="$value" \
         'index($0, name) == 1 && substr($0, index($0, "=") + 1) == value { found = 1 } END { exit !found }' \
         "$dir/CMakeCache.txt"; then
      cmake -S . -B "$dir" "${settings[@]}"
      return
    fi
  done
}
