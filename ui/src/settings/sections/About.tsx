import { ArrowUpRight, BookOpen, Mail, PenLine } from 'lucide-react';
import { useEffect, useState } from 'react';
import appIcon from '../../assets/app-icon.png';
import { call, command, type CallName } from '../../bridge';
import { confirmDialog } from '../../overlays';
import { useStore, useTranslate } from '../../store';
import { checkForUpdate } from '../../update';
import { Heading, Hint, type SectionProps } from '../controls';
import { resetPatch } from '../defaults';
import { errorText } from '../errors';
import { DOCS_SITE, MAKER_MARK, MAKER_NAME, MAKER_SITE, openAddress, PRODUCT_PAGE } from '../links';
import { TransferDialog, type TransferMode } from './TransferDialog';
import './about.css';

const FAILED_TOAST_MS = 6000;
const RESET_TOAST_MS = 4000;

/** A text answer of a command asked once when the section shows; null until (or unless) it comes. */
function useAnswer(cmd: CallName): string | null {
  const [value, setValue] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call(cmd, {}).then(
      (v) => live && typeof v === 'string' && setValue(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cmd]);
  return value;
}

export function About({ set }: SectionProps) {
  const t = useTranslate();
  const version = useAnswer('plugin:app|version');
  const configPath = useAnswer('config_path');
  const [transfer, setTransfer] = useState<TransferMode | null>(null);
  const toastError = (e: unknown) => useStore.getState().showToast(errorText(e), FAILED_TOAST_MS, 'warn');
  const openConfig = (reveal: boolean) => void command('open_config', { reveal }).catch(toastError);
  const reset = async () => {
    if (!(await confirmDialog(t('settings.resetConfirm')))) return;
    set(resetPatch(useStore.getState().themeId));
    useStore.getState().showToast(t('settings.resetDone'), RESET_TOAST_MS, 'success');
  };
  return (
    <>
      <div className="about-hero">
        <img className="about-icon" src={appIcon} width={64} height={64} alt="" />
        <h2>Quorvane</h2>
        <p>{t('settings.aboutText')}</p>
        {version !== null && <span className="about-version">v{version}</span>}
        <button type="button" className="btn about-update" onClick={() => void checkForUpdate({ silent: false })}>
          {useStore.getState().locale === 'ko' ? '업데이트 확인' : 'Check for updates'}
        </button>
        <button type="button" className="btn about-notes" onClick={() => useStore.getState().toggleChangelog(true)}>
          {useStore.getState().locale === 'ko' ? '변경 내역' : 'Release notes'}
        </button>
      </div>
      <button type="button" className="about-manual" title={DOCS_SITE} onClick={() => openAddress(DOCS_SITE)}>
        <BookOpen size={16} aria-hidden="true" /> <b>{t('about.manual')}</b> <span>{t('about.manualSub')}</span>
        <ArrowUpRight size={14} aria-hidden="true" />
      </button>
      <div className="about-links">
        <button type="button" className="about-link" title={PRODUCT_PAGE} onClick={() => openAddress(PRODUCT_PAGE)}>
          <Mail size={15} aria-hidden="true" />
          <span>{t('about.feedback')}</span>
          <ArrowUpRight size={13} aria-hidden="true" />
        </button>
        <button type="button" className="about-link" title={MAKER_SITE} onClick={() => openAddress(MAKER_SITE)}>
          <PenLine size={15} aria-hidden="true" />
          <span>{t('about.blog')}</span>
          <ArrowUpRight size={13} aria-hidden="true" />
        </button>
      </div>
      <Heading>{t('about.madeBy')}</Heading>
      <button type="button" className="about-site" title={MAKER_SITE} onClick={() => openAddress(MAKER_SITE)}>
        <span className="about-site-mark" aria-hidden="true">
          {MAKER_MARK}
        </span>
        <span className="about-site-text">
          <b>{MAKER_NAME}</b>
          <span>{t('about.siteSub')}</span>
        </span>
        <span className="about-site-host">{new URL(MAKER_SITE).host}</span>
        <ArrowUpRight size={14} aria-hidden="true" />
      </button>
      <Heading>{t('settings.configFile')}</Heading>
      <div className="config-file">
        <code className="config-path" title={configPath ?? undefined}>
          {configPath ?? '…'}
        </code>
        <button type="button" className="btn" disabled={configPath === null} onClick={() => openConfig(false)}>
          {t('settings.configOpen')}
        </button>
        <button type="button" className="btn" disabled={configPath === null} onClick={() => openConfig(true)}>
          {t('settings.configReveal')}
        </button>
      </div>
      <Hint>{t('settings.configHint')}</Hint>
      <Heading>{t('transfer.section')}</Heading>
      <div className="config-file">
        <button type="button" className="btn" onClick={() => setTransfer('export')}>
          {t('transfer.exportTitle')}
        </button>
        <button type="button" className="btn" onClick={() => setTransfer('import')}>
          {t('transfer.importTitle')}
        </button>
      </div>
      <Hint>{t('transfer.sectionHint')}</Hint>
      <Heading>{t('settings.resetTitle')}</Heading>
      <button type="button" className="btn danger settings-reset" onClick={() => void reset()}>
        {t('settings.resetTitle')}
      </button>
      <Hint>{t('settings.resetHint')}</Hint>
      {transfer !== null && <TransferDialog mode={transfer} onClose={() => setTransfer(null)} />}
    </>
  );
}
