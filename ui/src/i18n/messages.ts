import { en } from './messages/en';
import { ja } from './messages/ja';
import { ko } from './messages/ko';
import { zh } from './messages/zh';

export type MessageKey = keyof typeof ko;
export type MessageTable = Record<MessageKey, string>;

export const MESSAGES: Record<'ko' | 'en' | 'zh' | 'ja', MessageTable> = { ko, en, zh, ja };
