// The real agent programs in a pane, each against its model-service stand-in on loopback: the
// host's environment and a home of the test's own, copied from one prepared home per agent, that
// answers the agents' first-run questions and turns off everything that would leave the machine
// (telemetry, update checks, IDE links). Anything that still tries goes to a proxy on loopback
// that refuses it and notes where it wanted to go.
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeHome } from './host';
import { startClaudeService } from './standins/claude';
import { startCodexService } from './standins/codex';
import { startGeminiService } from './standins/gemini';
import type { Service } from './standins/service';

export type AgentName = 'claude' | 'codex' | 'gemini';

/** Where `scripts/setup --tests` installs the pinned agent programs. */
export const agentBin = resolve(dirname(fileURLToPath(import.meta.url)), '../agent-programs/node_modules/.bin');

const API_KEY = 'sk-ant-rig-00000000000000000000';

/** The files of each prepared home; "@SERVICE@" becomes the stand-in's address, "@PROJECT@" the folder the agent runs in. */
const HOME_FILES: Record<AgentName, Record<string, unknown>> = {
  claude: {
    // Past the theme and login screens, with the key approved (by its last 20 characters), and past
    // the folder-trust and auto-mode questions: it takes keys unreliably in its first moments on a
    // screen (a choice moved there comes back and the Enter is lost), longer the busier the machine.
    '.claude.json': {
      hasCompletedOnboarding: true,
      hasSeenAutoDefaultNudge: true,
      projects: { '@PROJECT@': { hasTrustDialogAccepted: true } },
      theme: 'dark',
      numStartups: 1,
      autoUpdates: false,
      customApiKeyResponses: { approved: [API_KEY.slice(-20)], rejected: [] },
    },
    // Auto mode, the program's own default, would run the shell command unasked.
    '.claude/settings.json': { permissions: { defaultMode: 'default' }, autoUpdates: false },
  },
  codex: {
    '.codex/config.toml': [
      'model = "gpt-rig"',
      'model_provider = "rig"',
      // Commands the model asks to run outside the read-only sandbox are put to the user.
      'approval_policy = "on-request"',
      'sandbox_mode = "read-only"',
      'check_for_update_on_startup = false',
      '',
      '[model_providers.rig]',
      'name = "Rig stand-in"',
      'base_url = "@SERVICE@/v1"',
      'wire_api = "responses"',
      'env_key = "RIG_API_KEY"',
      'requires_openai_auth = false',
      '',
      // Plugins sync a curated catalogue from the network at start.
      '[features]',
      'plugins = false',
      'apps = false',
      'daemon_updates = false',
      '',
      // Its start-up tip is fetched from the network.
      '[tui]',
      'show_tooltips = false',
      // The test's keys come at machine speed, which it would take for a paste whose Enter is a new line.
      'disable_paste_burst = true',
      '',
      '[analytics]',
      'enabled = false',
      '',
      '[feedback]',
      'enabled = false',
      '',
      '[otel]',
      'exporter = "none"',
      '',
    ].join('\n'),
  },
  gemini: {
    '.gemini/settings.json': {
      security: { auth: { selectedType: 'gemini-api-key' }, folderTrust: { enabled: true } },
      general: { disableAutoUpdate: true, disableUpdateNag: true, enableAutoUpdate: false, enableAutoUpdateNotification: false },
      privacy: { usageStatisticsEnabled: false },
      telemetry: { enabled: false },
      ide: { enabled: false, hasSeenNudge: true },
      model: { name: 'gemini-2.5-flash' },
    },
  },
};

const prepared = new Map<AgentName, string>();

/** The prepared home of one agent, written once per run. */
function preparedHome(agent: AgentName): string {
  let home = prepared.get(agent);
  if (home) return home;
  home = mkdtempSync(join(tmpdir(), `quorvane-e2e-${agent}-home-`));
  for (const [file, content] of Object.entries(HOME_FILES[agent])) {
    mkdirSync(dirname(join(home, file)), { recursive: true });
    writeFileSync(join(home, file), typeof content === 'string' ? content : JSON.stringify(content, null, 2));
  }
  prepared.set(agent, home);
  return home;
}

function copyHome(agent: AgentName, into: string, serviceUrl: string, project: string): void {
  const from = preparedHome(agent);
  cpSync(from, into, { recursive: true });
  for (const file of Object.keys(HOME_FILES[agent])) {
    const path = join(into, file);
    writeFileSync(path, readFileSync(path, 'utf8').replaceAll('@SERVICE@', serviceUrl).replaceAll('@PROJECT@', project));
  }
}

/**
 * What an agent may try at start that no setting stops: codex fetches its announcement tip from
 * GitHub, sometimes before it quits and sometimes not. Refused all the same.
 */
const UNSWITCHABLE: Record<AgentName, string[]> = {
  claude: [],
  codex: ['CONNECT raw.githubusercontent.com:443'],
  gemini: [],
};

/** A proxy that lets nothing through; what the agents asked it for, beyond `known`, shows in `refused`. */
function startRefusingProxy(known: string[]): Promise<{ url: string; refused: string[]; server: Server }> {
  const refused: string[] = [];
  const note = (what: string) => {
    if (!known.includes(what)) refused.push(what);
  };
  const server = createServer((req, res) => {
    note(`${req.method} ${req.url}`);
    res.writeHead(403).end();
  });
  server.on('connect', (req, socket) => {
    note(`CONNECT ${req.url}`);
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => done({ url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, refused, server })),
  );
}

const SERVICES: Record<AgentName, () => Promise<Service>> = {
  claude: startClaudeService,
  codex: startCodexService,
  gemini: startGeminiService,
};

/** Each agent's own settings for its stand-in and for staying quiet. */
function agentEnv(agent: AgentName, serviceUrl: string): Record<string, string> {
  switch (agent) {
    case 'claude':
      return {
        ANTHROPIC_BASE_URL: serviceUrl,
        ANTHROPIC_API_KEY: API_KEY,
        DISABLE_AUTOUPDATER: '1',
        DISABLE_UPDATES: '1',
        DISABLE_INSTALLATION_CHECKS: '1',
        CLAUDE_CODE_DISABLE_OFFICIAL_MARKETPLACE_AUTOINSTALL: '1',
        DISABLE_TELEMETRY: '1',
        DISABLE_ERROR_REPORTING: '1',
        CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
        CLAUDE_CODE_IDE_SKIP_AUTO_INSTALL: '1',
      };
    case 'codex':
      return { RIG_API_KEY: 'rig' };
    case 'gemini':
      return { GEMINI_API_KEY: 'rig', GOOGLE_GEMINI_BASE_URL: serviceUrl };
  }
}

export interface AgentRig {
  agent: AgentName;
  service: Service;
  /** The host's environment: its home, the agent programs on PATH, the agent's settings. */
  env: Record<string, string>;
  /** An empty folder the agent runs in. */
  project: string;
  /** What the agent tried to reach besides its stand-in. */
  refused: string[];
  stop(): Promise<void>;
}

export async function startAgentRig(agent: AgentName): Promise<AgentRig> {
  const env = makeHome();
  const root = dirname(env.HOME);
  const project = join(root, 'project');
  // Codex refuses to make its helper links in a home under the temporary folder.
  const ownTmp = mkdtempSync(join(tmpdir(), 'quorvane-e2e-agent-tmp-'));
  mkdirSync(project);
  const service = await SERVICES[agent]();
  const proxy = await startRefusingProxy(UNSWITCHABLE[agent]);
  copyHome(agent, env.HOME, service.url, project);
  const loopback = '127.0.0.1,localhost';
  Object.assign(env, {
    PATH: `${agentBin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    SHELL: '/bin/bash',
    TERM: 'xterm-256color',
    TMPDIR: join(ownTmp, 'tmp'),
    HTTP_PROXY: proxy.url,
    HTTPS_PROXY: proxy.url,
    ALL_PROXY: proxy.url,
    http_proxy: proxy.url,
    https_proxy: proxy.url,
    NO_PROXY: loopback,
    no_proxy: loopback,
    ...agentEnv(agent, service.url),
  });
  mkdirSync(env.TMPDIR, { recursive: true });
  return {
    agent,
    service,
    env,
    project,
    refused: proxy.refused,
    stop: async () => {
      await service.stop();
      proxy.server.closeAllConnections();
      await new Promise((r) => proxy.server.close(r));
      // A run leaves hundreds of MiB in the agent's home (claude keeps a copy of its program there).
      for (const dir of [root, ownTmp]) rmSync(dir, { recursive: true, force: true, maxRetries: 3 });
    },
  };
}
