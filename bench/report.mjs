// Turns the results of dev/bench into docs/performance.md and the chart docs/unlock-time.png.
//   node bench/report.mjs RESULTS_DIR DOCS_DIR
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { cpus, totalmem, release, loadavg } from 'node:os';
import { join } from 'node:path';

const [results, docs] = process.argv.slice(2);
mkdirSync(docs, { recursive: true });
const read = (name) => JSON.parse(readFileSync(join(results, name), 'utf8'));

// Google Benchmark: the median of the repetitions, in milliseconds.
const gbench = {};
for (const file of ['crypto.json', 'payload.json']) {
  for (const b of read(file).benchmarks) {
    if (b.aggregate_name !== 'median') continue;
    const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
    gbench[b.run_name.replace(/\/min_time:[0-9.]+$/, '')] = { ms: b.real_time * scale, bytesPerSecond: b.bytes_per_second };
  }
}
// hyperfine: the median of the runs, in milliseconds.
const proc = {};
for (const file of ['start.json', 'unlock.json']) {
  for (const r of read(file).results) proc[r.command] = { ms: r.median * 1e3, stddev: r.stddev * 1e3 };
}
// /usr/bin/time: the median peak resident set of three runs, in KiB, with the vault's size.
const memory = {};
for (const line of readFileSync(join(results, 'memory.txt'), 'utf8').trim().split('\n')) {
  const [name, size, kib] = line.split(' ');
  (memory[name] ??= { size: Number(size), kib: [] }).kib.push(Number(kib));
}
// The derivation with each working-area method and fill build: derive_time, three rounds.
const readLines = (name) => readFileSync(join(results, name), 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function variantsOf(name) {
  const groups = {};
  for (const v of readLines(name)) {
    const key = `${v.no_thp ? 'no_thp:' : ''}${v.fill ? `fill:${v.fill}` : `area:${v.area}`}${v.no_wipe ? ':no_wipe' : ''}`;
    (groups[key] ??= []).push(v.result);
  }
  const out = {};
  for (const [key, rs] of Object.entries(groups)) out[key] = { ms: median(rs.map((r) => r.median_ms)), faults: median(rs.map((r) => r.faults)) };
  return out;
}
const variantsLinux = variantsOf('variants_linux.jsonl');
const variantsWindows = variantsOf('variants_windows.jsonl');
// The Windows build under Wine against the Linux host, interleaved in one run.
const windows = {};
for (const r of read('windows.json').results) windows[r.command] = { ms: r.median * 1e3, stddev: r.stddev * 1e3 };

// The confinement's stages: medians over fresh processes, in microseconds of processor time and
// of wall time.
const confinement = read('confinement.json');
const offlineSetUp = confinement.start.cpu_us + confinement.offline.cpu_us;
const liveSetUp = confinement.start.cpu_us + confinement.live_port.cpu_us + confinement.connected.cpu_us;

const derive = gbench['BM_DerivePasswordKey'].ms;
const sodiumInProcess = gbench['BM_DerivePasswordKey_Libsodium'].ms;
const sodium = proc.sodium_derive.ms;
const counts = [1, 1000, 5000, 10000, 25000, 50000];
const fmt = (x, d = 1) => x.toFixed(d);
const mib = (kib) => kib / 1024;

const v2small = proc.unlock_v2_1.ms;
const v2mid = proc.unlock_v2_5000.ms;
const v2large = proc.unlock_v2_50000.ms;
const large = memory['v2-50000'];
const largePeak = mib(median(large.kib));
const largeAllowance = 64 + (6 * large.size) / 1048576;
// What wiping adds to releasing the file bytes, the payload, the reply tree and the reply text.
const released = (wiped) => gbench[`BM_ReleaseUnlockBuffers/entries:50000/wiped:${wiped}`].ms;
const wipeCost = released(1) - released(0);
const crafted = memory.crafted;
const craftedPeak = mib(median(crafted.kib));
const craftedAllowance = 64 + (3 * crafted.size) / 1048576;
const wineNet = windows.wine_unlock_v2_1.ms - windows.wine_ping.ms;
const linuxNoThp = windows.linux_unlock_v2_1_no_thp.ms;
const targets = [
  ['unlock of a small v2 vault ≤ 0.65 × libsodium\'s derivation, both whole processes, interleaved', `${fmt(v2small)} ms / ${fmt(sodium)} ms = ${fmt(v2small / sodium, 3)}`, v2small <= 0.65 * sodium],
  ['unlock of a 5,000-entry v2 vault ≤ 0.80 × the same', `${fmt(v2mid)} ms / ${fmt(sodium)} ms = ${fmt(v2mid / sodium, 3)}`, v2mid <= 0.8 * sodium],
  ['unlock of a small v2 vault ≤ 1.05 × the host\'s derivation alone', `${fmt(v2small)} ms / ${fmt(derive)} ms = ${fmt(v2small / derive, 3)}`, v2small <= 1.05 * derive],
  ['unlock of a 50,000-entry v2 vault ≤ derivation + 100 ms', `${fmt(v2large)} ms − ${fmt(derive)} ms = ${fmt(v2large - derive)} ms`, v2large - derive <= 100],
  ['peak memory of that unlock ≤ 64 MiB + 6 × file size', `${fmt(largePeak)} MiB ≤ ${fmt(largeAllowance)} MiB`, largePeak <= largeAllowance],
  ['peak memory of an unlock of the crafted vault (1,000,000 of the smallest entries, its reply refused as too large) ≤ 64 MiB + 3 × file size', `${fmt(craftedPeak)} MiB ≤ ${fmt(craftedAllowance)} MiB`, craftedPeak <= craftedAllowance],
  ['wiping the secrets of that unlock ≤ 5 % of it', `${fmt(wipeCost, 2)} ms / ${fmt(v2large)} ms = ${fmt((100 * wipeCost) / v2large, 2)} %`, wipeCost <= 0.05 * v2large],
  ['Windows build under Wine: unlock − ping ≤ 1.20 × the Linux host\'s unlock without transparent huge pages, interleaved', `(${fmt(windows.wine_unlock_v2_1.ms)} − ${fmt(windows.wine_ping.ms)}) ms / ${fmt(linuxNoThp)} ms = ${fmt(wineNet / linuxNoThp, 3)}`, wineNet <= 1.2 * linuxNoThp],
  ['the confinement of a command that reaches no network (start and offline stages) ≤ 0.15 ms of processor time', `${fmt(confinement.start.cpu_us)} + ${fmt(confinement.offline.cpu_us)} µs = ${fmt(offlineSetUp)} µs`, offlineSetUp <= 150],
  ['the confinement of a live session (start stage, port rule, connected stage) ≤ 0.15 ms of processor time', `${fmt(confinement.start.cpu_us)} + ${fmt(confinement.live_port.cpu_us)} + ${fmt(confinement.connected.cpu_us)} µs = ${fmt(liveSetUp)} µs`, liveSetUp <= 150],
  ['ping ≤ 2 × the 4-byte reader', `${fmt(proc.ping.ms, 2)} ms / ${fmt(proc.min_start.ms, 2)} ms = ${fmt(proc.ping.ms / proc.min_start.ms, 2)}`, proc.ping.ms <= 2 * proc.min_start.ms],
];

const cpu = cpus()[0]?.model ?? 'unknown processor';
const row = (cells) => `| ${cells.join(' | ')} |`;
const lines = [
  '# Performance',
  '',
  `Measured by \`dev/bench\` on ${new Date().toISOString().slice(0, 10)}: ${cpus().length} × ${cpu}, ` +
    `${fmt(totalmem() / 2 ** 30, 0)} GiB, Linux ${release()}, load average ${loadavg().map((x) => fmt(x, 2)).join(' ')} at the end. ` +
    'Medians throughout (Google Benchmark: of 5 repetitions; start-up: hyperfine, 300 runs; unlocks and libsodium\'s derivation: 15 runs interleaved round by round with bench/interleave.mjs, which times the spawn from Node.js; memory: of 3 runs; derive_time: 5 derivations a process, median of 3 rounds).',
  '',
  ...(loadavg()[0] > cpus().length
    ? ['The machine was loaded during this run (load average above its number of processors): absolute times are inflated, ' +
        'and the figures to trust are the ratios of commands run interleaved in one run. Run dev/bench again on a quiet machine for absolute figures.', '']
    : []),
  "Everything here is the x86-64 programs' (and the Windows one's under Wine). The arm64 build is tested under qemu-user, which emulates every instruction: nothing about its speed is measured there, since emulated times say nothing of an arm64 processor's. Its Argon2 derivation uses the reference sources' portable fill, which has no vector instructions.",
  '',
  '## Targets',
  '',
  row(['target', 'measured', 'met']),
  row(['---', '---', '---']),
  ...targets.map(([t, m, ok]) => row([t, m, ok ? 'yes' : '**no**'])),
  '',
  '## Whole processes',
  '',
  'Each command is one process start, as the browser runs it.',
  '',
  row(['command', 'median (ms)', 'σ (ms)', 'peak memory (MiB)', 'vault file (bytes)']),
  row(['---', '---:', '---:', '---:', '---:'])];
const processLabels = {
  min_start: 'minimal C program (read 4 bytes, exit)',
  ping_dynamic_libcrypto: '`ping`, libcrypto linked dynamically (the Debian package\'s host)',
};
for (const name of ['min_start', 'ping', 'ping_dynamic_libcrypto', 'get_last_vault_path', 'try_live_session']) {
  if (!proc[name]) continue;
  lines.push(row([processLabels[name] || `\`${name}\``, fmt(proc[name].ms, 2), fmt(proc[name].stddev, 2), '', '']));
}
lines.push(row(['libsodium\'s Argon2id alone (bench/sodium_derive)', fmt(sodium), fmt(proc.sodium_derive.stddev), '', '']));
const unlockRows = [['unlock_v1_1', 'v1-1', '`unlock` v1, 1 entry'], ...counts.map((n) => [`unlock_v2_${n}`, `v2-${n}`, `\`unlock\` v2, ${n.toLocaleString('en')} entries`]),
  ['unlock_crafted', 'crafted', '`unlock` v1, the crafted vault: 1,000,000 of the smallest entries, refused as too large']];
for (const [name, mem, label] of unlockRows) {
  lines.push(row([label, fmt(proc[name].ms), fmt(proc[name].stddev), fmt(mib(median(memory[mem].kib))), String(memory[mem].size)]));
}
if (proc.ping_dynamic_libcrypto) {
  lines.push('', `The Debian package's host loads Debian's libcrypto at every start, so that Debian's security updates reach it: ` +
    `its \`ping\` takes ${fmt(proc.ping_dynamic_libcrypto.ms - proc.ping.ms, 2)} ms more than the host with OpenSSL linked in ` +
    `(${fmt(proc.ping_dynamic_libcrypto.ms / proc.ping.ms, 2)} times as long); the other builds keep their own copy.`);
}
lines.push('', '## In-process (Google Benchmark)', '', row(['benchmark', 'median', 'throughput']), row(['---', '---:', '---:']));
for (const [name, b] of Object.entries(gbench)) {
  const t = b.ms >= 1 ? `${fmt(b.ms, 2)} ms` : `${fmt(b.ms * 1e3, 1)} µs`;
  lines.push(row([`\`${name}\``, t, b.bytesPerSecond ? `${fmt(b.bytesPerSecond / 2 ** 20)} MiB/s` : '']));
}
const cell = (v) => (v ? `${fmt(v.ms)} ms (${v.faults.toLocaleString('en')})` : '');
const variantRows = [
  ['`best`: the host\'s (Linux: 2 MiB-aligned, MADV_HUGEPAGE, MADV_POPULATE_WRITE, MADV_DONTDUMP; Windows: large pages if privileged, else VirtualLock)', 'area:best'],
  ['`heap`: operator new, 64-byte aligned', 'area:heap'],
  ['`pages`: mmap / VirtualAlloc, faulted by use', 'area:pages'],
  ['`pages_populated`: mmap with MAP_POPULATE / VirtualLock after raising the working set', 'area:pages_populated'],
  ['`pages_prefetched`: MADV_POPULATE_WRITE on 4 KiB pages / PrefetchVirtualMemory', 'area:pages_prefetched'],
  ['`huge_pages`: 2 MiB-aligned, MADV_HUGEPAGE, faulted by use / as `best`', 'area:huge_pages'],
  ['`best`, fill built for SSE2', 'fill:sse2'],
  ['`best`, fill built for AVX2', 'fill:avx2'],
  ['`best`, fill built for AVX-512F', 'fill:avx512f'],
  ['`best`, area released without Argon2 overwriting it', 'area:best:no_wipe'],
];
lines.push('',
  `The host's derivation (the reference Argon2 of the pinned \`argon2\` package, its widest fill build, the working area from the platform) takes ${fmt(derive)} ms in-process; ` +
    `libsodium's takes ${fmt(sodiumInProcess)} ms, ${fmt(sodiumInProcess / derive, 2)} times as long.`,
  '', '## The derivation: working area and fill builds', '',
  'One derivation timed in-process by `derive_time` (each takes and gives back its own area, so every run pays the area\'s set-up and its faults), with the page faults of one derivation in brackets ' +
    '(Linux counts the faults that MAP_POPULATE and MADV_POPULATE_WRITE take in their one call too; Wine counts none). ' +
    'Linux without transparent huge pages is the same program under `bench/no_thp` (prctl(PR_SET_THP_DISABLE)); Windows is `derive_time.exe` under Wine.',
  '',
  row(['working area / fill build', 'Linux', 'Linux, THP off', 'Windows under Wine']),
  row(['---', '---:', '---:', '---:']),
  ...variantRows.map(([label, key]) => row([label, cell(variantsLinux[key]), cell(variantsLinux[`no_thp:${key}`]), cell(variantsWindows[key])])),
  '', '## Windows build under Wine', '',
  'The same machine and run: `quarn-host.exe` (mingw-w64, static, CNG, the same reference Argon2) under Wine against the Linux host, interleaved round by round, 15 runs each. ' +
    'Without transparent huge pages the Linux host\'s area lies on 4 KiB pages, as the Windows build\'s does under Wine when it gets no large pages ' +
    '(then `best` and `pages_populated` in the table above are the same set-up).',
  '',
  row(['measure', 'Linux', 'Linux, THP off', 'Windows under Wine']),
  row(['---', '---:', '---:', '---:']),
  row(['`unlock` v2, 1 entry, whole process', `${fmt(windows.linux_unlock_v2_1.ms)} ms`, `${fmt(linuxNoThp)} ms`, `${fmt(windows.wine_unlock_v2_1.ms)} ms`]),
  row(['`ping`, whole process', `${fmt(windows.linux_ping.ms, 2)} ms`, '', `${fmt(windows.wine_ping.ms, 2)} ms`]),
  row(['`unlock` − `ping`', `${fmt(windows.linux_unlock_v2_1.ms - windows.linux_ping.ms)} ms`, '', `${fmt(wineNet)} ms`]),
  '', '## The confinement\'s stages', '',
  `Each stage set up by the host's own functions in a fresh process (\`bench/confinement_cost\`), median of ${confinement.rounds} processes: ` +
    'processor time (which the load of the rest of the machine does not stretch) and wall time. The kernel checks and translates a seccomp program when it is installed; ' +
    'the programs are compiled at build time, so that is all a stage costs.',
  '',
  row(['stage', 'processor time (µs)', 'wall time (µs)']),
  row(['---', '---:', '---:']),
  row(['start: standard error to /dev/null, no_new_privs, Landlock layer, start program', fmt(confinement.start.cpu_us), fmt(confinement.start.wall_us)]),
  row(['offline: Landlock layer (ABI 4), offline program', fmt(confinement.offline.cpu_us), fmt(confinement.offline.wall_us)]),
  row(['live session: Landlock port rule (ABI 4)', fmt(confinement.live_port.cpu_us), fmt(confinement.live_port.wall_us)]),
  row(['live session: connected program', fmt(confinement.connected.cpu_us), fmt(confinement.connected.wall_us)]),
  '', '## Unlock time against vault size', '', '![unlock time against the number of entries](unlock-time.png)', '',
  '## Notes on the targets', '',
  '- Start-up: the host is linked position-independent with packed relative relocations (-z pack-relative-relocs, DT_RELR): ' +
    'the ~17,400 relocation entries, nearly all in OpenSSL\'s tables, shrink from 417 KB to 5.7 KB, and a `ping` takes about 155 page faults instead of 163 (perf stat). ' +
    'What is left of the relocation cost is the first write into each of the 86 pages of .data.rel.ro that the loader relocates, one copy-on-write fault a page; ' +
    '--gc-sections removes none of those tables (measured: 352 KiB before and after), and a -static-pie link of the same objects gave no reply and was not pursued. ' +
    'Linking with -no-pie would remove them but gives up address randomisation of the executable image, which this host, holding master passwords and parsing untrusted input, keeps.',
  '- The working area: with transparent huge pages the 64 MiB take 32 faults (one a 2 MiB page, all taken by one madvise(MADV_POPULATE_WRITE) before the first pass) instead of 16,384, ' +
    'and Argon2\'s random reads miss the TLB far less; that, not the arithmetic, is most of the gain over libsodium (see the table of variants). ' +
    'Argon2 overwrites the area before it goes back: 64 MiB of explicit_bzero on pages already in take about 1 ms here (0.9 ms at best, up to 5 ms under load), under 1 % of a derivation, ' +
    'so the wipe stays although munmap/VirtualFree hand the pages back zeroed and core files are off.',
  '- Windows: large pages need the lock-memory privilege, which a browser\'s child process seldom holds; the host turns it on when it is held and otherwise commits 4 KiB pages. ' +
    'Windows documents VirtualLock as bringing the pages into the working set (up to its minimum, which the host raises first), and PrefetchVirtualMemory as bringing in pages that are not resident, ' +
    'meant for file-backed and paged-out memory; a fresh commit is demand-zero memory. Under Wine VirtualLock pre-faults the area (`pages_populated` against `pages` above) and PrefetchVirtualMemory does not, ' +
    'so the host takes VirtualLock; on real Windows it is documented to make the pages resident in that one call, which was not measured here.',
  '- Replies over the browsers\' 1 MiB: the synthetic entries weigh about 185 bytes each in the reply, so the unlocks of 10,000 entries and more are refused as too large. ' +
    'The host weighs each entry as it reads the table and copies nothing out once the reply cannot fit; the crafted vault\'s peak is the file and its container beside the derivation\'s area.',
  '- The confinement\'s stages, against the host before them (one deny-list program of 95 instructions at the start, nothing per command), measured once by hand on 2026-12-13 ' +
    '(whole processes interleaved, processor time from wait4, medians): `ping` 1,843 µs before and 1,851 µs after, `get_last_vault_path` 1,874 µs and 1,891 µs. ' +
    'The new start program is longer (231 instructions) but a binary search over the call numbers, which the kernel takes faster than the old one (52–61 µs against 77–80 µs in raw seccomp() calls).',
  '- Large unlocks: the reply tree holds about 850 bytes of nodes per entry (one std::map node per member, one heap ' +
    'string per text, as nlohmann::json stores them); building, serialising and releasing it is most of what a ' +
    'large unlock whose reply fits adds to the derivation (a 50,000-entry one, before its reply was weighed first, when it was built only to be refused). A flat object representation for the reply would remove it; that ' +
    'is a change of the JSON value type, left for later.',
  '');
writeFileSync(join(docs, 'performance.md'), lines.join('\n'));

// The chart: whole-process unlock time against entries, the derivation drawn as the floor.
const data = counts.map((n) => `${n} ${proc[`unlock_v2_${n}`].ms}`).join('\n');
writeFileSync(join(results, 'unlock.dat'), data + '\n');
execFileSync('gnuplot', [], {
  input: [
    'set terminal pngcairo size 900,540 font "sans,11" noenhanced',
    `set output "${join(docs, 'unlock-time.png')}"`,
    'set title "quarn-host: whole-process unlock of a version-2 vault"',
    'set xlabel "entries in the vault"', 'set ylabel "time (ms)"',
    'set grid', 'set key left bottom', 'set yrange [0:*]',
    `plot "${join(results, 'unlock.dat')}" using 1:2 with linespoints lw 2 pt 7 title "unlock (median)", ` +
      `${derive} with lines lw 2 dt 2 title "derive_password_key alone, in-process (${fmt(derive)} ms)", ` +
      `${sodium} with lines lw 2 dt 3 title "libsodium's Argon2id alone, whole process (${fmt(sodium)} ms)"`,
  ].join('\n'),
});
