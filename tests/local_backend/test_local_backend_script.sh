#!/usr/bin/env bash
# scripts/local-backend end to end, in a private state folder: first start creates the cluster,
# the secrets (mode 0600, never on a command line), the demo account and the deployment file;
# adduser, status, stop and a second start that keeps keys, port and data; the releases route
# and the sign-in page.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
export TALLYFERN_LOCAL_BACKEND_BIN="$1"
parent=$(mktemp -d /tmp/tallyfern-script-test.XXXXXX)
chmod 711 "$parent"
export TALLYFERN_LOCAL_BACKEND_DIR="$parent/state"
state="$TALLYFERN_LOCAL_BACKEND_DIR"
lb="$top/scripts/local-backend"
cleanup() { "$lb" stop >/dev/null 2>&1 || true; rm -rf "$parent"; }
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
json() { sed -n "s/.*\"$2\": *\"\([^\"]*\)\".*/\1/p" "$1"; }  # the files hold flat string members

out=$("$lb" start)
echo "$out"
deployment="$state/deployment.json"
url=$(json "$deployment" projectUrl)
key=$(json "$deployment" publishableKey)
[[ "$url" =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || fail "projectUrl $url"
[ "$(json "$deployment" webAppLoginUrl)" = "$url/login" ] || fail "webAppLoginUrl"
[ -z "$(json "$deployment" updatePublicKey)" ] || fail "updatePublicKey should be empty"
[ ${#key} = 46 ] && [[ "$key" == sb_publishable_* ]] || fail "publishable key form: $key"
grep -q "projectUrl:      $url" <<<"$out" || fail "start does not print the projectUrl"
grep -q "publishableKey:  $key" <<<"$out" || fail "start does not print the publishableKey"
grep -q "deployment file: $deployment" <<<"$out" || fail "start does not print the deployment file"
for f in secrets.json demo-account deployment.json; do
  [ "$(stat -c %a "$state/$f")" = 600 ] || fail "$f is not mode 0600"
done

# Neither secret is on the server's command line, nor in its log.
secret=$(json "$state/secrets.json" jwtSecret)
pid=$(cat "$state/server.pid")
tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF -e "$secret" -e "$key" && fail "a secret is on the command line"
grep -qF -e "$secret" -e "$key" "$state/server.log" && fail "a secret is in the server log"
[ "$(ss -ltnH "sport = :${url##*:}" | awk '{print $4}')" = "127.0.0.1:${url##*:}" ] || fail "not bound to 127.0.0.1 only"

sign_in() {
  curl -s -o /dev/null -w '%{http_code}' -X POST "$url/auth/v1/token?grant_type=password" \
    -H "apikey: $key" -H "Authorization: Bearer $key" -H 'Content-Type: application/json' \
    --data-binary @- <<<"{\"email\": \"$1\", \"password\": \"$2\"}"
}
demo_password=$(sed -n 's/^password=//p' "$state/demo-account")
[ "$(sign_in demo@example.com "$demo_password")" = 200 ] || fail "demo account cannot sign in"
[ "$(sign_in demo@example.com wrong)" = 400 ] || fail "wrong demo password accepted"

"$lb" adduser new@example.com 'a "quoted"; pass' >/dev/null
[ "$(sign_in new@example.com 'a \"quoted\"; pass')" = 200 ] || fail "added user cannot sign in"

# seed recreates the demo account (same password) and leaves other users alone.
"$lb" seed >/dev/null
[ "$(sign_in demo@example.com "$demo_password")" = 200 ] || fail "demo account lost by seed"
[ "$(sign_in new@example.com 'a \"quoted\"; pass')" = 200 ] || fail "seed touched another user"

"$lb" status >/dev/null || fail "status after start"
"$lb" stop >/dev/null
if "$lb" status >/dev/null; then fail "status after stop"; fi
curl -s -o /dev/null "$url/login" && fail "server still answers after stop"

TALLYFERN_ACCESS_TOKEN_LIFETIME=120 "$lb" start >/dev/null
[ "$(json "$deployment" projectUrl)" = "$url" ] || fail "the port changed across restarts"
lifetime=$(curl -s -X POST "$url/auth/v1/token?grant_type=password" -H "apikey: $key" -H 'Content-Type: application/json' \
  --data-binary @- <<<"{\"email\": \"new@example.com\", \"password\": \"a \\\"quoted\\\"; pass\"}" | grep -o '"expires_in":[0-9]*')
[ "$lifetime" = '"expires_in":120' ] || fail "token lifetime setting ignored: $lifetime"
[ "$(json "$deployment" publishableKey)" = "$key" ] || fail "the key changed across restarts"
[ "$(sign_in new@example.com 'a \"quoted\"; pass')" = 200 ] || fail "data lost across restarts"

# The stand-in sign-in page and the releases folder.
curl -sf "$url/login" | grep -q '<h1>Tallyfern</h1>' || fail "no sign-in page"
echo '{"version": "9.9.9"}' > "$state/releases/latest.json"
[ "$(curl -sf "$url/storage/v1/object/public/releases/latest.json")" = '{"version": "9.9.9"}' ] || fail "release file not served"
for name in ..%2Fsecrets.json %2E%2E%2Fdemo-account .hidden nothing.json; do
  code=$(curl -s -o /dev/null -w '%{http_code}' "$url/storage/v1/object/public/releases/$name")
  [ "$code" = 404 ] || fail "releases/$name answered $code"
done

# HTTPS with the generated certificate, named in the deployment file.
"$lb" start --https >/dev/null
[ "$(json "$deployment" projectUrl)" = "https://127.0.0.1:${url##*:}" ] || fail "no https projectUrl"
ca=$(json "$deployment" caCertificates)
[ "$ca" = "$state/tls-certificate.pem" ] || fail "caCertificates $ca"
[ "$(stat -c %a "$state/tls-key.pem")" = 600 ] || fail "the TLS key is not mode 0600"
curl -sf --cacert "$ca" "https://127.0.0.1:${url##*:}/login" | grep -q '<h1>Tallyfern</h1>' || fail "no https"
curl -s -o /dev/null "https://127.0.0.1:${url##*:}/login" && fail "an untrusted client accepted the certificate"
echo "PASS"
