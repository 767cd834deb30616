# Sourced by the scripts that serve HTTPS on loopback (scripts/demo,
# bench/https/run, tests/support/tls_front): a certificate authority made in
# the run, certificates it issues, and Debian's nginx with files of its own in
# one directory, started, waited for and stopped. Every function fails (with a
# message) instead of leaving a half-made set-up behind it.

# Servers get P-256 keys, made in milliseconds where an RSA key can take
# seconds on a loaded machine. Authorities sign with RSA: Wine 8 refuses an
# ECDSA certificate signature whose r or s has a leading zero byte (about one
# signature in 128), so an ECDSA authority would make a trusted chain fail now
# and then.
tls_server_key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"

# tls_authority DIR NAME SUBJECT: a certificate authority, DIR/NAME.{key,pem}
# and DIR/NAME.der (the form a Windows store takes), ready to issue with
# tls_issue.
tls_authority() {
  tls_dir=$1
  mkdir -p "$tls_dir" "$tls_dir/$2.db"
  if [ ! -f "$tls_dir/ca.cnf" ]; then
    cat >"$tls_dir/ca.cnf" <<EOF
[anything]
commonName = supplied
[server]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
EOF
  fi
  openssl req -x509 -new -newkey rsa:2048 -nodes -days 30 -subj "/CN=$3" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$tls_dir/$2.key" -out "$tls_dir/$2.pem" 2>"$tls_dir/openssl.err" &&
    openssl x509 -in "$tls_dir/$2.pem" -outform der -out "$tls_dir/$2.der" 2>>"$tls_dir/openssl.err" ||
    { echo "tls: the authority $2 could not be made:" >&2; cat "$tls_dir/openssl.err" >&2; return 1; }
  : >"$tls_dir/$2.db/index"
  echo 1000 >"$tls_dir/$2.db/serial"
  cat >>"$tls_dir/ca.cnf" <<EOF
[$2]
dir = $tls_dir/$2.db
database = \$dir/index
serial = \$dir/serial
new_certs_dir = \$dir
certificate = $tls_dir/$2.pem
private_key = $tls_dir/$2.key
default_md = sha256
default_days = 30
policy = anything
unique_subject = no
copy_extensions = none
EOF
}

# tls_issue DIR NAME COMMON_NAME AUTHORITY [openssl ca options...]: a server
# key and certificate, DIR/NAME.{key,pem}, issued by AUTHORITY (made by
# tls_authority in DIR). The name is the common name alone, without a
# subjectAltName: the platform matches an address there, and does not match
# an address in subjectAltName.
tls_issue() {
  tls_dir=$1 tls_name=$2 tls_subject=$3 tls_issuer=$4
  shift 4
  openssl req -new $tls_server_key -nodes -subj "/CN=$tls_subject" -keyout "$tls_dir/$tls_name.key" \
    -out "$tls_dir/$tls_name.csr" 2>"$tls_dir/openssl.err" &&
    openssl ca -batch -notext -config "$tls_dir/ca.cnf" -name "$tls_issuer" -extensions server \
      -in "$tls_dir/$tls_name.csr" -out "$tls_dir/$tls_name.pem" "$@" 2>>"$tls_dir/openssl.err" ||
    { echo "tls: the certificate $tls_name could not be issued:" >&2; cat "$tls_dir/openssl.err" >&2; return 1; }
}

# tls_self_signed DIR NAME COMMON_NAME: a server certificate issued by itself.
tls_self_signed() {
  openssl req -x509 -new $tls_server_key -nodes -days 30 -subj "/CN=$3" \
    -keyout "$1/$2.key" -out "$1/$2.pem" 2>"$1/openssl.err" ||
    { echo "tls: the certificate $2 could not be made:" >&2; cat "$1/openssl.err" >&2; return 1; }
}

# nginx_config DIR [MAIN_LINES] < HTTP_BLOCK: writes DIR/nginx.conf, an nginx
# of its own (pid, logs and temporary files below DIR/nginx), with the lines of
# its http block read from standard input. MAIN_LINES go to its main context.
nginx_config() {
  mkdir -p "$1/nginx"
  {
    printf 'worker_processes 1;\n%s\npid %s/nginx.pid;\nerror_log %s/nginx/error.log;\n' "${2:-}" "$1" "$1"
    printf 'events { worker_connections 64; }\nhttp {\n'
    for tls_temp in client_body proxy fastcgi uwsgi scgi; do
      printf '  %s_temp_path %s/nginx/%s;\n' "$tls_temp" "$1" "$tls_temp"
    done
    cat
    printf '}\n'
  } >"$1/nginx.conf"
}

# nginx_start DIR URL [curl options...]: starts the nginx of DIR/nginx.conf
# in the background (its pid in DIR/nginx.pid) and waits until it answers URL.
# A loaded machine may take a while, so it waits up to a minute while nginx
# lives; fails with nginx's own errors when it ended or never answered.
nginx_start() {
  tls_dir=$1 tls_url=$2
  shift 2
  rm -f "$tls_dir/nginx.pid"
  if ! nginx -e "$tls_dir/nginx/error.log" -p "$tls_dir/nginx" -c "$tls_dir/nginx.conf"; then
    echo "tls: nginx did not start:" >&2
    cat "$tls_dir/nginx/error.log" >&2 2>/dev/null
    return 1
  fi
  for tls_try in $(seq 1200); do
    curl -sf -o /dev/null "$@" "$tls_url" && return 0
    [ -s "$tls_dir/nginx.pid" ] && ! kill -0 "$(cat "$tls_dir/nginx.pid")" 2>/dev/null && break
    sleep 0.05
  done
  echo "tls: nginx never answered $tls_url:" >&2
  cat "$tls_dir/nginx/error.log" >&2 2>/dev/null
  nginx_stop "$tls_dir"
  return 1
}

# nginx_stop DIR: stops the nginx started by nginx_start and waits until it has
# gone (no error when it is not running).
nginx_stop() {
  [ -s "$1/nginx.pid" ] || return 0
  tls_pid=$(cat "$1/nginx.pid")
  kill "$tls_pid" 2>/dev/null || true
  for tls_try in $(seq 100); do
    kill -0 "$tls_pid" 2>/dev/null || { rm -f "$1/nginx.pid"; return 0; }
    sleep 0.05
  done
  kill -9 "$tls_pid" 2>/dev/null || true
  rm -f "$1/nginx.pid"
}
