// Types of the scanhost SDK (scanhost.js).

export declare const DEFAULT_URL: string;
export declare const COMMANDS: readonly string[];
export declare const EVENTS: Readonly<Record<string, keyof ClientEvents>>;
export declare const SETTING_ALIASES: Readonly<Record<string, string>>;
export declare const VALUE_ALIASES: Readonly<Record<string, Readonly<Record<string, string>>>>;

export type FailureReason =
  | 'not_initialised'
  | 'no_device'
  | 'busy'
  | 'scanning'
  | 'bad_parameter'
  | 'file_error'
  | 'failed';

export declare class ScanhostError extends Error {}
export declare class CommandError extends ScanhostError {
  func: string;
  ret: number;
  errInfo: string;
  /** null when the service does not give reasons */
  reason: FailureReason | null;
  /** the refused request member, for 'bad_parameter' when known */
  param: string | null;
}
export declare class CommandTimeoutError extends ScanhostError {
  func: string;
  timeoutMs: number;
}
export declare class BusyError extends ScanhostError {
  code: 1013;
}
export declare class HandshakeRefusedError extends ScanhostError {}
export declare class ConnectionError extends ScanhostError {
  code?: number;
  reason?: string;
}

export interface ClientOptions {
  url?: string;
  /** per command, default 60000 */
  timeoutMs?: number;
  connectTimeoutMs?: number;
  /** connection attempts after the first (default 4) */
  retries?: number;
  retryDelayMs?: number;
  maxRetryDelayMs?: number;
  /** connect again after a lost connection (default true) */
  reconnect?: boolean;
  /** close the connection when the page is hidden (default true) */
  closeOnPageHide?: boolean;
  /** a WebSocket implementation where the runtime has none */
  WebSocket?: unknown;
  /** what set_client_options switches on (default both) */
  clientOptions?: { error_reason?: boolean; page_details?: boolean };
}

export interface CallOptions {
  timeoutMs?: number;
}

export type CommandArgs = Record<string, unknown>;
export type CommandResult = Record<string, unknown>;

export interface GlobalConfig {
  file_save_path?: string;
  file_name_prefix?: string;
  file_name_mode?: string;
  image_format?: string;
  image_jpeg_quality?: number;
  image_tiff_compression?: string;
  image_tiff_jpeg_quality?: number;
}

export interface DeviceParam {
  name: string;
  value_type: 'string' | 'int' | 'double' | 'bool';
  value: string | number | boolean;
  range_type?: 'list' | 'min_max';
  value_list?: (string | number)[];
  value_min?: number;
  value_max?: number;
}

export interface DeviceParamGroup {
  group_name: string;
  group_param: DeviceParam[];
}

export declare class DeviceSetting {
  group: string;
  /** the device's own title */
  title: string;
  /** the stable English name, null for titles without one */
  alias: string | null;
  /** alias, else title */
  readonly name: string;
  type: 'string' | 'int' | 'double' | 'bool';
  value: string | number | boolean;
  readonly valueAlias: string | null;
  aliasOf(value: string | number | boolean): string | null;
  constraint: { kind: 'list'; values: (string | number)[] } | { kind: 'range'; min: number; max: number } | null;
}

export interface ScanPage {
  /** from 1 in each scan */
  number: number;
  side: 'front' | 'back' | null;
  width: number | null;
  height: number | null;
  resolution: number | null;
  path: string | null;
  dataUrl: string | null;
  blank: boolean | null;
  raw: Record<string, unknown>;
}

export interface ScanInfo {
  isError: boolean;
  info: string;
  raw: Record<string, unknown>;
}

export interface ClientEvents {
  deviceArrive: { deviceName: string; raw: Record<string, unknown> };
  deviceRemove: { deviceName: string; raw: Record<string, unknown> };
  scanBegin: { raw: Record<string, unknown> };
  scanInfo: ScanInfo;
  scanImage: ScanPage;
  scanEnd: { raw: Record<string, unknown> };
  open: { url: string };
  close: { code: number; reason: string; error: ScanhostError };
  reconnecting: { attempt: number; delayMs: number };
  reconnect: { attempt: number };
  error: Error;
}

export declare class ScanSession implements AsyncIterable<ScanPage> {
  iden: string;
  pages: ScanPage[];
  infos: ScanInfo[];
  /** the scan ended with an error */
  failed: boolean;
  ended: boolean;
  /** resolves with every page when the scan ends */
  done: Promise<ScanPage[]>;
  stop(): Promise<void>;
  [Symbol.asyncIterator](): AsyncIterator<ScanPage>;
}

export declare class ScanhostClient {
  constructor(options?: ClientOptions);
  readonly connected: boolean;
  url: string;
  serverOptions: { error_reason: boolean; page_details: boolean } | null;
  connect(): Promise<this>;
  close(): void;
  on<K extends keyof ClientEvents>(type: K, listener: (detail: ClientEvents[K]) => void): () => void;
  off<K extends keyof ClientEvents>(type: K, listener: (detail: ClientEvents[K]) => void): void;
  once<K extends keyof ClientEvents>(type: K): Promise<ClientEvents[K]>;
  call(func: string, args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  scan(options?: { blankCheck?: boolean; localSave?: boolean; base64?: boolean; timeoutMs?: number }): Promise<ScanSession>;
  getSettings(): Promise<DeviceSetting[]>;
  setSettings(values: Record<string, string | number | boolean>): Promise<CommandResult>;

  setGlobalConfig(args?: GlobalConfig, options?: CallOptions): Promise<CommandResult>;
  getGlobalConfig(args?: CommandArgs, options?: CallOptions): Promise<GlobalConfig>;
  loadLocalImage(args: { image_path: string }, options?: CallOptions): Promise<{ image_base64: string }>;
  saveLocalImage(args: { image_base64: string }, options?: CallOptions): Promise<{ image_path: string }>;
  deleteLocalFile(args: { file_path: string }, options?: CallOptions): Promise<CommandResult>;
  clearGlobalFileSavePath(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  initDevice(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  deinitDevice(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  getDeviceNameList(args?: CommandArgs, options?: CallOptions): Promise<{ device_name_list: string[] }>;
  openDevice(args?: { device_name?: string; user_name?: string; password?: string }, options?: CallOptions): Promise<CommandResult>;
  closeDevice(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  setDeviceParam(args: { device_param: { name: string; value: string | number | boolean }[] }, options?: CallOptions): Promise<CommandResult>;
  getDeviceParam(args?: CommandArgs, options?: CallOptions): Promise<{ device_param: DeviceParamGroup[] }>;
  resetDeviceParam(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  getCurrDeviceName(args?: CommandArgs, options?: CallOptions): Promise<{ device_name: string }>;
  startScan(args?: { blank_check?: boolean; local_save?: boolean; get_base64?: boolean }, options?: CallOptions): Promise<CommandResult>;
  stopScan(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  getBatchIdList(args?: CommandArgs, options?: CallOptions): Promise<{ batch_id_list: string[] }>;
  openBatch(args: { batch_id: string }, options?: CallOptions): Promise<CommandResult>;
  deleteBatch(args: { batch_id: string }, options?: CallOptions): Promise<CommandResult>;
  newBatch(args?: { batch_id?: string }, options?: CallOptions): Promise<{ batch_id: string }>;
  getCurrBatchId(args?: CommandArgs, options?: CallOptions): Promise<{ batch_id: string }>;
  modifyBatchId(args: { batch_id: string; new_batch_id: string }, options?: CallOptions): Promise<CommandResult>;
  getImageThumbnailList(args?: CommandArgs, options?: CallOptions): Promise<{ image_thumbnail_list: { image_tag: string; image_base64: string }[] }>;
  getImageCount(args?: CommandArgs, options?: CallOptions): Promise<{ image_count: number }>;
  loadImage(args: { image_index: number }, options?: CallOptions): Promise<{ image_tag: string; image_base64: string }>;
  saveImage(args: { image_index: number }, options?: CallOptions): Promise<{ image_path: string }>;
  insertLocalImage(args: { image_path: string; insert_pos?: number; image_tag?: string }, options?: CallOptions): Promise<CommandResult>;
  insertImage(args: { image_base64: string; insert_pos?: number; image_tag?: string }, options?: CallOptions): Promise<CommandResult>;
  modifyImageTag(args: { image_index_list: number[]; image_tag_list: string[] }, options?: CallOptions): Promise<CommandResult>;
  deleteImage(args: { image_index_list: number[] }, options?: CallOptions): Promise<CommandResult>;
  clearImageList(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  modifyImage(args: { image_index: number; image_base64: string }, options?: CallOptions): Promise<CommandResult>;
  modifyImageByLocal(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  moveImage(args: { image_index_list: number[]; mode?: "pos" | "index"; target: number }, options?: CallOptions): Promise<CommandResult>;
  exchangeImage(args: { image_index_1: number; image_index_2: number }, options?: CallOptions): Promise<CommandResult>;
  imageBookSort(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  bindFolder(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  stopBindFolder(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  uploadImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  uploadLocalFile(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  uploadImageBase64(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  mergeImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  mergeLocalImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  mergeBase64Image(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  makeMultiImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localMakeMultiImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64MakeMultiImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  makeZipFile(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localMakeZipFile(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64MakeZipFile(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  splitImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  splitLocalImage(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  splitBase64Image(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  imageDeskew(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localImageDeskew(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64ImageDeskew(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  imageAddWatermark(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localImageAddWatermark(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64ImageAddWatermark(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  imageDecontamination(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localImageDecontamination(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64ImageDecontamination(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  imageDirectionCorrect(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localImageDirectionCorrect(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64ImageDirectionCorrect(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  imageClip(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  localImageClip(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  base64ImageClip(args?: CommandArgs, options?: CallOptions): Promise<CommandResult>;
  setClientOptions(args?: { error_reason?: boolean; page_details?: boolean }, options?: CallOptions): Promise<{ error_reason: boolean; page_details: boolean }>;
}

export declare function connect(options?: ClientOptions): Promise<ScanhostClient>;
export declare function commandMethodName(func: string): string;
export declare function dataUrlToBlob(dataUrl: string): Blob;
export declare function dataUrlToObjectUrl(dataUrl: string): string;
export declare function download(data: string | Blob, fileName: string): void;
export declare function thumbnail(data: string | Blob, maxSize?: number): Promise<string>;
