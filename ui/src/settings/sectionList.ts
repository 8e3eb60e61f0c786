// The panel's sections and how the search box picks among them.
import type { MessageKey } from '../i18n';

export const SETTINGS_SECTIONS = [
  'appearance',
  'terminal',
  'agents',
  'coordination',
  'connection',
  'startup',
  'snippets',
  'shortcuts',
  'guide',
  'labs',
  'about',
] as const;

export type SectionId = (typeof SETTINGS_SECTIONS)[number];

export const sectionTitleKey = (id: SectionId): MessageKey => `settings.${id}` as MessageKey;

export const SECTION_KEYWORDS: Record<SectionId, string> = {
  appearance: '테마 폰트 글꼴 크기 언어 줄간격 자간 굵기 볼드 여백 theme font size language line height letter spacing weight bold padding',
  terminal:
    '커서 깜빡임 벨 소리 대비 명암 스크롤 감도 붙여넣기 이미지 업로드 클립보드 스크롤백 셸 우클릭 링크 cursor blink bell contrast scroll sensitivity paste image upload clipboard scrollback shell right click link',
  agents:
    '에이전트 AI 상태 감지 알림 방해금지 알림음 웹훅 비용 예산 사용량 토큰 달러 agent ai detect notify quiet hours sound webhook cost budget usage token dollar 터미널 terminal',
  coordination:
    '조정 협업 리드 헬퍼 참여 프로젝트 폴더 승인 데몬 지속 세션 coordination coordinate lead helper participate project folder approve daemon persist session 터미널 terminal',
  connection:
    '연결 SSH 재연결 keepalive 끊김 프롬프트 마크 셸 통합 업로드 드롭 connection ssh reconnect keepalive disconnect prompt marks shell integration upload drop 터미널 terminal',
  startup: '시작 복원 고정 셸 파워셸 제목표시줄 종료 확인 startup restore pinned shell powershell titlebar quit confirm',
  snippets: '스니펫 명령 커맨드 프롬프트 snippet command prompt',
  shortcuts: '단축키 키 바인딩 shortcut key binding hotkey',
  guide: '사용법 도움말 가이드 매뉴얼 how to guide help manual usage docs',
  labs: '실험 실험실 베타 빠른 응답 승인 파일 드롭 업로드 labs experimental beta quick approve drop upload',
  about: '버전 정보 설정파일 백업 내보내기 가져오기 about version config export import backup',
};

export function isSection(id: unknown): id is SectionId {
  return typeof id === 'string' && (SETTINGS_SECTIONS as readonly string[]).includes(id);
}

/** The sections a search text shows, in panel order; all of them for an empty text. */
export function matchingSections(search: string, title: (id: SectionId) => string): SectionId[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...SETTINGS_SECTIONS];
  return SETTINGS_SECTIONS.filter((id) => SECTION_KEYWORDS[id].toLowerCase().includes(q) || title(id).toLowerCase().includes(q));
}
