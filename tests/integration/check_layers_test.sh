#!/usr/bin/env bash
# The layer check on small trees: a clean one passes, and each wrong-way include alone fails it.
#   check_layers_test.sh PATH-TO-check-layers.sh
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

clean_tree() {
  rm -rf "$work/src" && mkdir -p "$work/src"/{base,platform/posix,core,http,presence,app}
  printf '#include "base/error.h"\n#include <mutex>\n' >"$work/src/base/context.cpp"
  printf '#include "base/context.h"\n#include <unistd.h>\n#include "platform/posix/internal.h"\n' \
    >"$work/src/platform/posix/files.cpp"
  printf '#include "platform/files.h"\n#include "base/result.h"\n#include <string>\n' >"$work/src/core/settings.cpp"
  printf '#include "core/json.h"\n#include <boost/beast/http.hpp>\n' >"$work/src/http/server.cpp"
  printf '#include "core/json.h"\n#include "platform/discord_pipe.h"\n' >"$work/src/presence/run.cpp"
  printf '#include "core/settings.h"\n#include "http/router.h"\n#include "presence/run.h"\n#include "build_config.h"\n#ifdef _WIN32\n#endif\n' >"$work/src/app/app.cpp"
}

# case NAME FILE LINE WANT: FILE gets LINE added; WANT is "ok" or "fail".
case_() {
  local name=$1 file=$2 line=$3 want=$4 got out
  clean_tree
  [ -n "$file" ] && printf '%s\n' "$line" >>"$work/src/$file"
  out=$(bash "$check" "$work/src" 2>&1) && got=ok || got=fail
  if [ "$got" = "$want" ] && { [ "$want" = ok ] || grep -qF "src/$file" <<<"$out"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name: wanted $want, got $got: $out" >&2
  fi
}

case_ "clean tree" "" "" ok
case_ "platform includes core" platform/posix/files.cpp '#include "core/settings.h"' fail
case_ "platform includes app, angled" platform/posix/files.cpp '#include <app/app.h>' fail
case_ "core includes app" core/settings.cpp '#include "app/app.h"' fail
case_ "core includes app, spaced" core/settings.cpp '  #  include "app/state.h"' fail
case_ "core includes an OS header" core/settings.cpp '#include <sys/stat.h>' fail
case_ "core has a platform conditional" core/settings.cpp '#if defined(_WIN32)' fail
case_ "base includes platform" base/context.cpp '#include "platform/env.h"' fail
case_ "base includes core" base/context.cpp '#include "core/json.h"' fail
case_ "base includes the build values" base/context.cpp '#include "build_config.h"' fail
case_ "core includes the page server" core/settings.cpp '#include "http/reply.h"' fail
case_ "the page server includes app" http/server.cpp '#include "app/app.h"' fail
case_ "the page server includes presence" http/server.cpp '#include "presence/run.h"' fail
case_ "presence includes the page server" presence/run.cpp '#include "http/message.h"' fail
case_ "the page server includes an OS header" http/server.cpp '#include <unistd.h>' fail
case_ "app may include anything" app/app.cpp '#include "platform/env.h"' ok
case_ "a comment naming a layer" core/settings.cpp '// see app/app.h' ok

echo "check layers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
