/** The update messages exist in Korean and English only: Korean for "ko", English otherwise. */
export interface UpdateTexts {
  latest: string;
  portableQuestion(version: string): string;
  installQuestion(version: string): string;
  downloading: string;
  installed: string;
  failedPrefix: string;
}

const en: UpdateTexts = {
  latest: "You're on the latest version.",
  portableQuestion: (v) => `Version ${v} is available. Open the download page?`,
  installQuestion: (v) => `Version ${v} is available. Install and restart now?`,
  downloading: 'Downloading update…',
  installed: 'Installed. Restarting…',
  failedPrefix: 'Update check failed: ',
};

const ko: UpdateTexts = {
  latest: '이미 최신 버전입니다.',
  portableQuestion: (v) => `새 버전 ${v}이(가) 있습니다. 다운로드 페이지를 열까요?`,
  installQuestion: (v) => `새 버전 ${v}이(가) 있습니다. 지금 설치하고 다시 시작할까요?`,
  downloading: '업데이트 다운로드 중…',
  installed: '설치 완료. 다시 시작합니다…',
  failedPrefix: '업데이트 확인 실패: ',
};

export function updateTexts(locale: string): UpdateTexts {
  return locale === 'ko' ? ko : en;
}
