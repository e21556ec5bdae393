#!/usr/bin/env bash
# The Java example run as a user runs it: a JVM against a sandbox this test starts, its report and exit
# status, and its refusal of a bad argument.
# Usage: java_example_test.sh JAVA CLASS_PATH LIBRARY SANDBOX [PRELOAD]
set -euo pipefail
java=$1 class_path=$2 library=$3 sandbox=$4 preload=${5:-}
work=$(mktemp -d)
sandbox_pid=""
cleanup() {
  if [ -n "$sandbox_pid" ]; then kill -TERM "$sandbox_pid" 2>/dev/null || true; wait "$sandbox_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "java_example_test: $*" >&2; [ -f "$work/out" ] && cat "$work/out" >&2; exit 1; }

run_java() {
  if [ -n "$preload" ]; then
    LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      "$java" -Xcheck:jni -Dvorlinkex.library.path="$library" -cp "$class_path" VxJavaDemo "$@"
  else
    "$java" -Xcheck:jni -Dvorlinkex.library.path="$library" -cp "$class_path" VxJavaDemo "$@"
  fi
}

# The sandbox prints its port alone on the first line once it listens; the read waits for that line,
# at most 30 seconds. The pipe stays open for the sandbox's whole life.
mkfifo "$work/port"
"$sandbox" --port 0 >"$work/port" 2>"$work/sandbox.log" &
sandbox_pid=$!
exec 3<"$work/port"
port=""
IFS= read -t 30 -r port <&3 || fail "the sandbox printed no port within 30 seconds: $(cat "$work/sandbox.log")"
[[ "$port" =~ ^[0-9]+$ ]] || fail "the sandbox printed no port"

cd "$work"
status=0
VXDEMO_PASSWORD=Welcome1 run_java --host 127.0.0.1 --port "$port" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
for expected in \
    'connected as DEMO to release 740:753' \
    'STFC_CONNECTION echoes "Hello from Java"' \
    'ZVX_ORDERS through RFC_READ_TABLE: 10 orders' \
    "ORDER_ID=6 CUSTOMER=Fjord Fisheries COUNTRY=NO ORDER_DATE=2024-03-18 ORDER_TIME=12:00:00 AMOUNT=-45.20 CURRENCY=EUR QUANTITY=0 STATUS=C" \
    "ORDER_ID=10 CUSTOMER=O'Neill & Sons COUNTRY=IE"; do
  grep -qF -- "$expected" "$work/out" || fail "no line with: $expected"
done
if grep -q 'WARNING' "$work/out"; then fail "the JVM warned"; fi

status=0
run_java --sysnr 123 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad --sysnr gave exit status $status, not 2"
grep -qF -- '--sysnr takes up to 2 digits, not "123"' "$work/out" || fail "no message for the bad --sysnr"
echo "java_example_test: passed"
